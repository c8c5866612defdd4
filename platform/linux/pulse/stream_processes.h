#pragma once
// Process objects made from the sound server's streams: one per process that
// has a stream, running input when one of its record streams really records
// from a microphone.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio.h"
#include "platform/linux/object_ids.h"

namespace platform::pulse {

// What a client or a stream says about the process behind it. Empty values
// count as absent.
struct Identity {
    std::string connectionPid;  // pipewire.sec.pid
    std::string processId;      // application.process.id
    std::string portalAppId;    // pipewire.access.portal.app_id
    std::string applicationId;  // application.id
    std::string binary;         // application.process.binary
    std::string clientApi;      // client.api
};

struct Stream {
    std::uint32_t client = 0;
    bool record = false;
    bool corked = false;
    // Recording from a source that is known and is not a sink's monitor.
    bool onMicrophone = false;
    Identity identity;
};

struct ProcessObject {
    AudioObjectID id = 0;
    std::optional<std::int32_t> pid;
    bool runningInput = false;
    std::optional<std::string> applicationId;
};

// The pid as the host sees it. PipeWire takes the pid of a client's
// connection from the kernel: for a native client, sandboxed or not, that is
// the recording process as the host sees it (a sandboxed app reports its pid
// inside the sandbox), so it comes first. A client of pipewire-pulse's
// pulse-protocol server shares that server's connection, whose pid is the
// server's own; the client's application.process.id names it.
std::optional<std::int32_t> pidOf(const Identity& identity);
// The portal's app id, else the application id, else the executable name.
std::optional<std::string> applicationIdOf(const Identity& identity);
// The client's word on each field first, the stream's where the client says
// nothing.
Identity merged(const Identity& client, const Identity& stream);

// Hands out process object identifiers that stay the same for a process as
// long as it keeps a stream, and groups streams into process objects.
class ProcessRegistry {
public:
    // Streams whose client is not listed (a module's own streams) are left
    // out. The objects come in identifier order.
    std::vector<ProcessObject> build(const std::map<std::uint32_t, Identity>& clients,
                                     const std::vector<Stream>& streams);

private:
    // A process is known by its pid, or by its client when it has none.
    using Key = std::pair<bool, std::int64_t>;

    std::map<Key, AudioObjectID> ids;
    AudioObjectID nextId = FIRST_PROCESS_OBJECT_ID;
};

}  // namespace platform::pulse
