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
    std::optional<std::int32_t> pid;  // only a pid of the helper's own namespace
    bool runningInput = false;
    std::optional<std::string> applicationId;
};

// What the process table says of a pid the server reported: whether it is a
// process of the helper's own PID namespace running the named program, and
// the app id of its sandbox. Behind an interface so the grouping can be
// tried with made-up processes; ownProcessesInProc() reads /proc.
class OwnProcesses {
public:
    virtual ~OwnProcesses() = default;
    virtual bool isOwn(std::int32_t pid, const std::string& program) const = 0;
    virtual std::optional<std::string> sandboxAppId(std::int32_t pid) const = 0;
};
const OwnProcesses& ownProcessesInProc();

// The pid of the process in the helper's own namespace, or nothing when
// the server gives none that is. PipeWire takes the pid of a client's
// connection from the kernel, in the PipeWire daemon's namespace: for a
// native client, sandboxed or not, that is the recording process as an
// unsandboxed helper sees it, so it comes first. A client of pipewire-pulse's
// pulse-protocol server shares that server's connection, whose pid is the
// server's own; the client's application.process.id names it, in the
// client's own namespace (inside its sandbox: 2, 3, ...). Each is taken only
// where the process table shows the named program under it.
std::optional<std::int32_t> ownPidOf(const Identity& identity, const OwnProcesses& processes);
// The portal's app id, else the app id of the sandbox of a process of ours,
// else the application id, else the executable name.
std::optional<std::string> applicationIdOf(const Identity& identity, std::optional<std::int32_t> ownPid,
                                           const OwnProcesses& processes);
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
                                     const std::vector<Stream>& streams,
                                     const OwnProcesses& processes = ownProcessesInProc());

private:
    // A process is known by its pid where that is a pid of ours, else by
    // its client: two sandboxes' pid 2 are two processes.
    using Key = std::pair<bool, std::int64_t>;

    std::map<Key, AudioObjectID> ids;
    AudioObjectID nextId = FIRST_PROCESS_OBJECT_ID;
};

}  // namespace platform::pulse
