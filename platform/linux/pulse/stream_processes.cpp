#include "platform/linux/pulse/stream_processes.h"

#include <charconv>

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

}  // namespace

std::optional<std::int32_t> pidOf(const Identity& identity)
{
    if (identity.clientApi != PULSE_PROTOCOL_SERVER) {
        if (auto pid = parsePid(identity.connectionPid)) {
            return pid;
        }
    }
    return parsePid(identity.processId);
}

std::optional<std::string> applicationIdOf(const Identity& identity)
{
    for (const std::string* id : {&identity.portalAppId, &identity.applicationId, &identity.binary}) {
        if (!id->empty()) {
            return *id;
        }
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
                                                  const std::vector<Stream>& streams)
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
        const auto pid = pidOf(identity);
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
            object.applicationId = applicationIdOf(identity);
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
