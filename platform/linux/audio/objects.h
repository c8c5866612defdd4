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
#include "platform/linux/audio/server_queries.h"

namespace platform {

// A registered IO block and, while started, the record stream feeding it.
struct IOProc {
    AudioObjectID device = 0;
    AudioDeviceIOBlock block;
    pa_stream* stream = nullptr;
    bool running = false;
    std::uint32_t channels = 1;
    double sampleTime = 0;
};

}  // namespace platform

namespace platform::pulse {

struct TapRecord {
    std::string uuid;
    int muteBehavior = 0;
    // The tap's format, fixed the first time it is read.
    std::optional<StreamFormat> format;
};

// What an aggregate device records: a sink's monitor, in its tap's format.
struct AggregateRecord {
    std::string name;
    std::string uid;
    std::string sinkName;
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

namespace platform::pulse {

class Session;
// Stops and forgets every IO proc of a device that is going away.
void stopStreamsOf(Session& session, AudioObjectID device);

}  // namespace platform::pulse
