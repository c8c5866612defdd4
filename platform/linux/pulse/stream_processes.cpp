#include "platform/linux/pulse/stream_processes.h"

#include <charconv>

#include "platform/linux/procfs/own_processes.h"

namespace platform::pulse {

namespace {

std::optional<std::int32_t> parsePid(const std::string& text)
{
    std::int32_t pid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (error != std::errc() || end != text.data() + text.size() || pid <= 0) {
        return std::nullopt;
    }
    return pid;
}

const std::string& either(const std::string& first, const std::string& second)
{
    return first.empty() ? second : first;
}

// The client.api of the clients that pipewire-pulse serves.
constexpr const char* PULSE_PROTOCOL_SERVER = "pipewire-pulse";

// A stream that makes its process count as recording from a microphone.
bool records(const Stream& stream) { return stream.record && !stream.corked && stream.onMicrophone; }

class ProcessesInProc : public OwnProcesses {
public:
    bool isOwn(std::int32_t pid, const std::string& program) const override
    {
        return procfs::isOwnProcess(pid, program);
    }
    std::optional<std::string> sandboxAppId(std::int32_t pid) const override { return procfs::sandboxAppId(pid); }
};

}  // namespace

const OwnProcesses& ownProcessesInProc()
{
    static const ProcessesInProc processes;
    return processes;
}

std::optional<std::int32_t> ownPidOf(const Identity& identity, const OwnProcesses& processes)
{
    for (const std::string* text : {&identity.connectionPid, &identity.processId}) {
        if (text == &identity.connectionPid && identity.clientApi == PULSE_PROTOCOL_SERVER) continue;
        const auto pid = parsePid(*text);
        if (pid && processes.isOwn(*pid, identity.binary)) return pid;
    }
    return std::nullopt;
}

std::optional<std::string> applicationIdOf(const Identity& identity, std::optional<std::int32_t> ownPid,
                                           const OwnProcesses& processes)
{
    if (!identity.portalAppId.empty()) return identity.portalAppId;
    if (ownPid) {
        if (auto sandboxed = processes.sandboxAppId(*ownPid)) return sandboxed;
    }
    for (const std::string* id : {&identity.applicationId, &identity.binary}) {
        if (!id->empty()) return *id;
    }
    return std::nullopt;
}

Identity merged(const Identity& client, const Identity& stream)
{
    return {either(client.connectionPid, stream.connectionPid),
            either(client.processId, stream.processId),
            either(client.portalAppId, stream.portalAppId),
            either(client.applicationId, stream.applicationId),
            either(client.binary, stream.binary),
            either(client.clientApi, stream.clientApi)};
}

std::vector<ProcessObject> ProcessRegistry::build(const std::map<std::uint32_t, Identity>& clients,
                                                  const std::vector<Stream>& streams, const OwnProcesses& processes)
{
    std::map<Key, AudioObjectID> seen;
    std::map<AudioObjectID, ProcessObject> objects;
    // Whether an object's application id came from a stream that records.
    std::map<AudioObjectID, bool> idFromRecording;
    for (const Stream& stream : streams) {
        const auto client = clients.find(stream.client);
        if (client == clients.end()) {
            continue;
        }
        const Identity identity = merged(client->second, stream.identity);
        const auto pid = ownPidOf(identity, processes);
        const Key key = pid ? Key{true, *pid} : Key{false, std::int64_t(stream.client)};
        auto known = ids.find(key);
        if (known == ids.end()) {
            known = ids.emplace(key, nextId++).first;
        }
        seen.insert(*known);

        const AudioObjectID id = known->second;
        auto [entry, isNew] = objects.try_emplace(id);
        ProcessObject& object = entry->second;
        const bool recording = records(stream);
        // The identity of a recording stream names the process best; else
        // the first stream's.
        if (isNew || (recording && !idFromRecording[id])) {
            object.id = id;
            object.pid = pid;
            object.applicationId = applicationIdOf(identity, pid, processes);
            idFromRecording[id] = recording;
        }
        object.runningInput = object.runningInput || recording;
    }
    // Processes without streams are forgotten; their identifiers are not
    // handed out again.
    ids = std::move(seen);

    std::vector<ProcessObject> list;
    list.reserve(objects.size());
    for (auto& [id, object] : objects) {
        list.push_back(std::move(object));
    }
    return list;
}

}  // namespace platform::pulse
