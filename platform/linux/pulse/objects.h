#pragma once
// The audio objects the backend hands out: one device per sink name (its
// identifier stays the same for the life of the process), process taps,
// aggregate devices and IO procs. Callers hold the session lock.

#include <pulse/pulseaudio.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/audio.h"
#include "platform/linux/object_ids.h"
#include "platform/linux/pulse/loop_lock.h"
#include "platform/linux/pulse/server_queries.h"

namespace platform {

// The seam's IO proc identifier points at one of these.
// A registered IO block and, while started, the record stream feeding it.
// Every field is read and written with the session lock held: by callers of
// the backend, and by the client thread, whose callbacks run with the lock.
struct IOProc {
    // The aggregate device whose format the stream has.
    AudioObjectID device GUARDED_BY(pulse::loopLock) = 0;
    AudioDeviceIOBlock block GUARDED_BY(pulse::loopLock);
    pa_stream* stream GUARDED_BY(pulse::loopLock) = nullptr;
    // Set once the stream is ready; cleared by stop and by the client thread
    // when the stream fails, so a failure is announced once.
    bool running GUARDED_BY(pulse::loopLock) = false;
    // Frames handed on since the stream started; advanced on the client thread.
    double sampleTime GUARDED_BY(pulse::loopLock) = 0;
};

}  // namespace platform

namespace platform::pulse {

struct TapRecord {
    std::string uuid;
    // The tap's format, fixed the first time it is read, and the sink it
    // was read from.
    std::optional<StreamFormat> format;
    std::string formatSink;
};

// What an aggregate device records: a sink's monitor, in its tap's format.
struct AggregateRecord {
    std::string name;
    std::string monitorSource;
    StreamFormat format;
};

class Objects {
public:
    static Objects& shared();

    AudioObjectID deviceForSink(const std::string& sinkName) REQUIRES(loopLock);
    const std::string* sinkOfDevice(AudioObjectID device) const REQUIRES(loopLock);

    AudioObjectID addTap(TapRecord tap) REQUIRES(loopLock);
    TapRecord* tap(AudioObjectID id) REQUIRES(loopLock);
    TapRecord* tapWithUUID(const std::string& uuid) REQUIRES(loopLock);
    bool removeTap(AudioObjectID id) REQUIRES(loopLock);

    AudioObjectID addAggregate(AggregateRecord aggregate) REQUIRES(loopLock);
    AggregateRecord* aggregate(AudioObjectID id) REQUIRES(loopLock);
    bool removeAggregate(AudioObjectID id) REQUIRES(loopLock);

    IOProc* addProc(AudioObjectID device, AudioDeviceIOBlock block) REQUIRES(loopLock);
    // The proc when it is a live registration on that device, else null.
    IOProc* proc(AudioObjectID device, AudioDeviceIOProcID id) REQUIRES(loopLock);
    void removeProc(IOProc* proc) REQUIRES(loopLock);
    // Every live proc registered on the device.
    std::vector<IOProc*> procsOf(AudioObjectID device) REQUIRES(loopLock);

private:
    Objects() = default;
    // An identifier no device, tap or aggregate device holds now.
    AudioObjectID freshId() REQUIRES(loopLock);
    AudioObjectIds ids GUARDED_BY(loopLock);
    std::map<std::string, AudioObjectID> sinkDevices GUARDED_BY(loopLock);
    std::map<AudioObjectID, std::string> deviceSinks GUARDED_BY(loopLock);
    std::map<AudioObjectID, TapRecord> taps GUARDED_BY(loopLock);
    std::map<AudioObjectID, AggregateRecord> aggregates GUARDED_BY(loopLock);
    std::map<IOProc*, std::unique_ptr<IOProc>> procs GUARDED_BY(loopLock);
};

}  // namespace platform::pulse
