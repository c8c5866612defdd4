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
#include "platform/linux/pulse/server_queries.h"

namespace platform {

// The seam's IO proc identifier points at one of these.
// A registered IO block and, while started, the record stream feeding it.
// Every field is read and written with the session lock held: by callers of
// the backend, and by the client thread, whose callbacks run with the lock.
struct IOProc {
    AudioObjectID device = 0;  // the aggregate device whose format the stream has
    AudioDeviceIOBlock block;
    pa_stream* stream = nullptr;
    // Set once the stream is ready; cleared by stop and by the client thread
    // when the stream fails, so a failure is announced once.
    bool running = false;
    // Frames handed on since the stream started; advanced on the client thread.
    double sampleTime = 0;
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

    AudioObjectID deviceForSink(const std::string& sinkName);
    const std::string* sinkOfDevice(AudioObjectID device) const;

    AudioObjectID addTap(TapRecord tap);
    TapRecord* tap(AudioObjectID id);
    TapRecord* tapWithUUID(const std::string& uuid);
    bool removeTap(AudioObjectID id);

    AudioObjectID addAggregate(AggregateRecord aggregate);
    AggregateRecord* aggregate(AudioObjectID id);
    bool removeAggregate(AudioObjectID id);

    IOProc* addProc(AudioObjectID device, AudioDeviceIOBlock block);
    // The proc when it is a live registration on that device, else null.
    IOProc* proc(AudioObjectID device, AudioDeviceIOProcID id);
    void removeProc(IOProc* proc);
    // Every live proc registered on the device.
    std::vector<IOProc*> procsOf(AudioObjectID device);

private:
    Objects() = default;
    AudioObjectID nextId_ = kAudioObjectSystemObject + 1;
    std::map<std::string, AudioObjectID> sinkDevices_;
    std::map<AudioObjectID, std::string> deviceSinks_;
    std::map<AudioObjectID, TapRecord> taps_;
    std::map<AudioObjectID, AggregateRecord> aggregates_;
    std::map<IOProc*, std::unique_ptr<IOProc>> procs_;
};

}  // namespace platform::pulse
