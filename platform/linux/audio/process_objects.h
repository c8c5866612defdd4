#pragma once
// The processes with a stream on the sound server, as the watcher sees them:
// one process object per process id, each with its running-input flag and
// application id. Callers hold the session lock.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/audio/session.h"

namespace platform::pulse {

struct ProcessObject {
    AudioObjectID id = 0;
    std::int32_t pid = 0;
    // An uncorked record stream of a client (not a module's own stream) on a
    // source that is not a sink's monitor.
    bool runningInput = false;
    std::optional<std::string> applicationId;
};

// A fresh look at the server's streams, grouped by process.
OSStatus lookAtProcesses(Session& session, std::vector<ProcessObject>& processes);

// The process as of the last look, or null.
const ProcessObject* processFromLastLook(AudioObjectID id);

}  // namespace platform::pulse
