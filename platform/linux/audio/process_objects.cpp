#include "platform/linux/audio/process_objects.h"

#include <charconv>
#include <map>

#include "platform/linux/audio/objects.h"
#include "platform/linux/audio/status_codes.h"

namespace platform::pulse {

namespace {

// The properties that identify a stream's process, from the stream or else
// from its client.
struct Identity {
    std::optional<std::string> sandboxPid;   // the pid outside a sandbox
    std::optional<std::string> processId;
    std::optional<std::string> portalAppId;  // a sandboxed app's id
    std::optional<std::string> applicationId;
    std::optional<std::string> binary;

    void fillFrom(const Identity& other)
    {
        for (auto [mine, theirs] : {std::pair{&sandboxPid, &other.sandboxPid}, {&processId, &other.processId},
                                    {&portalAppId, &other.portalAppId}, {&applicationId, &other.applicationId},
                                    {&binary, &other.binary}}) {
            if (!*mine) {
                *mine = *theirs;
            }
        }
    }
};

std::optional<std::string> property(const pa_proplist* properties, const char* key)
{
    const char* value = properties != nullptr ? pa_proplist_gets(properties, key) : nullptr;
    return value != nullptr && *value != '\0' ? std::optional<std::string>(value) : std::nullopt;
}

Identity identityOf(const pa_proplist* properties)
{
    return {property(properties, "pipewire.sec.pid"), property(properties, PA_PROP_APPLICATION_PROCESS_ID),
            property(properties, "pipewire.access.portal.app_id"), property(properties, PA_PROP_APPLICATION_ID),
            property(properties, PA_PROP_APPLICATION_PROCESS_BINARY)};
}

struct Stream {
    std::uint32_t client = PA_INVALID_INDEX;
    Identity identity;
    bool recordsInput = false;  // filled once the sources are known
    std::uint32_t source = PA_INVALID_INDEX;
    bool corked = false;
};

struct Look {
    Session* session = nullptr;
    std::map<std::uint32_t, Identity> clients;
    std::map<std::uint32_t, bool> sourceIsMonitor;
    std::vector<Stream> records;
    std::vector<Stream> playbacks;
};

void onClient(pa_context*, const pa_client_info* info, int endOfList, void* userdata)
{
    auto& look = *static_cast<Look*>(userdata);
    if (endOfList != 0 || info == nullptr) {
        look.session->signal();
        return;
    }
    look.clients[info->index] = identityOf(info->proplist);
}

void onSource(pa_context*, const pa_source_info* info, int endOfList, void* userdata)
{
    auto& look = *static_cast<Look*>(userdata);
    if (endOfList != 0 || info == nullptr) {
        look.session->signal();
        return;
    }
    look.sourceIsMonitor[info->index] = info->monitor_of_sink != PA_INVALID_INDEX;
}

void onRecordStream(pa_context*, const pa_source_output_info* info, int endOfList, void* userdata)
{
    auto& look = *static_cast<Look*>(userdata);
    if (endOfList != 0 || info == nullptr) {
        look.session->signal();
        return;
    }
    look.records.push_back({info->client, identityOf(info->proplist), false, info->source, info->corked != 0});
}

void onPlaybackStream(pa_context*, const pa_sink_input_info* info, int endOfList, void* userdata)
{
    auto& look = *static_cast<Look*>(userdata);
    if (endOfList != 0 || info == nullptr) {
        look.session->signal();
        return;
    }
    look.playbacks.push_back({info->client, identityOf(info->proplist), false, PA_INVALID_INDEX, info->corked != 0});
}

std::optional<std::int32_t> parsePid(const std::optional<std::string>& text)
{
    std::int32_t pid = 0;
    if (!text || std::from_chars(text->data(), text->data() + text->size(), pid).ec != std::errc() || pid <= 0) {
        return std::nullopt;
    }
    return pid;
}

std::vector<ProcessObject>& lastLook()
{
    static auto* const processes = new std::vector<ProcessObject>;
    return *processes;
}

void addStream(std::map<std::int32_t, ProcessObject>& byPid, const Look& look, Stream stream)
{
    if (const auto client = look.clients.find(stream.client); client != look.clients.end()) {
        stream.identity.fillFrom(client->second);
    }
    // A sandboxed app reports its pid inside the sandbox; the host knows the
    // one outside.
    const auto pid = stream.identity.sandboxPid ? parsePid(stream.identity.sandboxPid)
                                                : parsePid(stream.identity.processId);
    if (!pid) {
        return;
    }
    ProcessObject& process = byPid[*pid];
    process.pid = *pid;
    process.runningInput = process.runningInput || stream.recordsInput;
    if (!process.applicationId) {
        const Identity& id = stream.identity;
        process.applicationId = id.portalAppId ? id.portalAppId : id.applicationId ? id.applicationId : id.binary;
    }
}

}  // namespace

OSStatus lookAtProcesses(Session& session, std::vector<ProcessObject>& processes)
{
    if (const OSStatus status = session.connect(); status != kSuccess) {
        return status;
    }
    Look look;
    look.session = &session;
    pa_context* const context = session.context();
    // Sent together, answered in order: one round trip's wait.
    pa_operation* const operations[] = {pa_context_get_client_info_list(context, onClient, &look),
                                        pa_context_get_source_info_list(context, onSource, &look),
                                        pa_context_get_source_output_info_list(context, onRecordStream, &look),
                                        pa_context_get_sink_input_info_list(context, onPlaybackStream, &look)};
    bool complete = true;
    for (pa_operation* operation : operations) {
        complete = session.await(operation) && complete;
    }
    if (!complete) {
        return session.contextGood() ? failureStatus(pa_context_errno(context)) : session.lastFailure();
    }

    std::map<std::int32_t, ProcessObject> byPid;
    for (Stream stream : look.records) {
        const auto monitor = look.sourceIsMonitor.find(stream.source);
        const bool fromMonitor = monitor == look.sourceIsMonitor.end() || monitor->second;
        stream.recordsInput = !stream.corked && stream.client != PA_INVALID_INDEX && !fromMonitor;
        addStream(byPid, look, stream);
    }
    for (const Stream& stream : look.playbacks) {
        addStream(byPid, look, stream);
    }
    processes.clear();
    for (auto& [pid, process] : byPid) {
        process.id = Objects::shared().processForPid(pid);
        processes.push_back(process);
    }
    lastLook() = processes;
    return kSuccess;
}

const ProcessObject* processFromLastLook(AudioObjectID id)
{
    for (const ProcessObject& process : lastLook()) {
        if (process.id == id) {
            return &process;
        }
    }
    return nullptr;
}

}  // namespace platform::pulse
