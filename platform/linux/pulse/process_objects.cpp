// The process objects of the call watcher, made from the sound server's
// clients and streams. The size query of the process object list takes a
// fresh look at the server; the list read right after it uses that same
// look, so the two agree, and the per-process reads answer from the last
// look taken.

#include "platform/linux/pulse/process_objects.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "platform/linux/pulse/libpulse.h"
#include "platform/linux/pulse/property_values.h"
#include "platform/linux/pulse/session.h"
#include "platform/linux/pulse/status_codes.h"
#include "platform/linux/pulse/stream_processes.h"

namespace platform::pulse {

namespace {

using pulse::Identity;
using pulse::ProcessObject;
using pulse::Stream;

constexpr std::int32_t NO_OWN_PID = -1;

Identity identityOf(const pa_proplist* properties)
{
    auto text = [properties](const char* key) {
        const char* value = properties != nullptr ? libpulse::pa_proplist_gets(properties, key) : nullptr;
        return std::string(value != nullptr ? value : "");
    };
    Identity identity;
    identity.connectionPid = text("pipewire.sec.pid");
    identity.processId = text(PA_PROP_APPLICATION_PROCESS_ID);
    identity.portalAppId = text("pipewire.access.portal.app_id");
    identity.applicationId = text(PA_PROP_APPLICATION_ID);
    identity.binary = text(PA_PROP_APPLICATION_PROCESS_BINARY);
    identity.clientApi = text("client.api");
    return identity;
}

// Everything one look at the server gathers. Filled on the client thread.
struct ServerLook {
    Session* session = nullptr;
    std::map<std::uint32_t, Identity> clients;
    std::map<std::uint32_t, bool> sourceIsMonitor;
    struct RecordStream {
        Stream stream;
        std::uint32_t source = PA_INVALID_INDEX;
    };
    std::vector<RecordStream> records;
    std::vector<Stream> playbacks;
};

void onClient(pa_context*, const pa_client_info* info, int endOfList, void* userdata) REQUIRES(loopLock)
{
    auto& look = *static_cast<ServerLook*>(userdata);
    if (endOfList == 0 && info != nullptr) {
        look.clients[info->index] = identityOf(info->proplist);
        return;
    }
    look.session->signal();
}

void onSource(pa_context*, const pa_source_info* info, int endOfList, void* userdata) REQUIRES(loopLock)
{
    auto& look = *static_cast<ServerLook*>(userdata);
    if (endOfList == 0 && info != nullptr) {
        look.sourceIsMonitor[info->index] = info->monitor_of_sink != PA_INVALID_INDEX;
        return;
    }
    look.session->signal();
}

void onSourceOutput(pa_context*, const pa_source_output_info* info, int endOfList, void* userdata) REQUIRES(loopLock)
{
    auto& look = *static_cast<ServerLook*>(userdata);
    if (endOfList == 0 && info != nullptr) {
        Stream stream;
        stream.client = info->client;
        stream.record = true;
        stream.corked = info->corked != 0;
        stream.identity = identityOf(info->proplist);
        look.records.push_back({std::move(stream), info->source});
        return;
    }
    look.session->signal();
}

void onSinkInput(pa_context*, const pa_sink_input_info* info, int endOfList, void* userdata) REQUIRES(loopLock)
{
    auto& look = *static_cast<ServerLook*>(userdata);
    if (endOfList == 0 && info != nullptr) {
        Stream stream;
        stream.client = info->client;
        stream.corked = info->corked != 0;
        stream.identity = identityOf(info->proplist);
        look.playbacks.push_back(std::move(stream));
        return;
    }
    look.session->signal();
}

// The process objects of the last look, and whether the list read has used
// that look yet. Touched only with the session lock held.
struct ProcessTable {
    pulse::ProcessRegistry registry GUARDED_BY(loopLock);
    std::vector<ProcessObject> objects GUARDED_BY(loopLock);
    bool unread GUARDED_BY(loopLock) = false;
};

ProcessTable& table()
{
    static ProcessTable* const shared = new ProcessTable;
    return *shared;
}

// Asks the server for its clients, sources and streams, all four questions
// at once. No server to reach means nobody records: an empty list, status 0.
OSStatus lookAtServer(Session& session, std::vector<Stream>& streams, std::map<std::uint32_t, Identity>& clients)
    REQUIRES(loopLock)
{
    if (session.connect() != SUCCESS) {
        return SUCCESS;
    }
    ServerLook look;
    look.session = &session;
    pa_context* const context = session.context();
    pa_operation* const operations[] = {
        libpulse::pa_context_get_client_info_list(context, onClient, &look),
        libpulse::pa_context_get_source_info_list(context, onSource, &look),
        libpulse::pa_context_get_source_output_info_list(context, onSourceOutput, &look),
        libpulse::pa_context_get_sink_input_info_list(context, onSinkInput, &look),
    };
    bool complete = true;
    for (pa_operation* operation : operations) {
        complete = session.await(operation) && complete;
    }
    if (!complete) {
        return session.contextGood() ? failureStatus(libpulse::pa_context_errno(context)) : SUCCESS;
    }
    for (auto& [stream, source] : look.records) {
        const auto monitor = look.sourceIsMonitor.find(source);
        stream.onMicrophone = monitor != look.sourceIsMonitor.end() && !monitor->second;
        streams.push_back(std::move(stream));
    }
    for (Stream& stream : look.playbacks) {
        streams.push_back(std::move(stream));
    }
    clients = std::move(look.clients);
    return SUCCESS;
}

OSStatus refresh(Session& session) REQUIRES(loopLock)
{
    std::vector<Stream> streams;
    std::map<std::uint32_t, Identity> clients;
    const OSStatus status = lookAtServer(session, streams, clients);
    ProcessTable& processes = table();
    processes.objects = processes.registry.build(clients, streams);
    processes.unread = status == SUCCESS;
    return status;
}

const ProcessObject* findProcess(AudioObjectID id) REQUIRES(loopLock)
{
    for (const ProcessObject& object : table().objects) {
        if (object.id == id) {
            return &object;
        }
    }
    return nullptr;
}

// Fills as many identifiers as the buffer holds.
OSStatus readProcessList(Session& session, std::uint32_t* ioDataSize, void* outData) REQUIRES(loopLock)
{
    ProcessTable& processes = table();
    if (!processes.unread) {
        if (const OSStatus status = refresh(session); status != SUCCESS) {
            return status;
        }
    }
    processes.unread = false;
    const std::size_t room = *ioDataSize / sizeof(AudioObjectID);
    const std::size_t count = std::min(room, processes.objects.size());
    auto* ids = static_cast<AudioObjectID*>(outData);
    for (std::size_t i = 0; i < count; ++i) {
        ids[i] = processes.objects[i].id;
    }
    *ioDataSize = static_cast<std::uint32_t>(count * sizeof(AudioObjectID));
    return SUCCESS;
}

OSStatus readProcessProperty(AudioObjectID object, std::uint32_t selector, std::uint32_t* ioDataSize, void* outData)
    REQUIRES(loopLock)
{
    const ProcessObject* const process = findProcess(object);
    if (process == nullptr) {
        return failureStatus(PA_ERR_NOENTITY);
    }
    switch (selector) {
    case kAudioProcessPropertyIsRunningInput:
        return writeValue(std::uint32_t(process->runningInput ? 1 : 0), ioDataSize, outData);
    case kAudioProcessPropertyPID:
        if (process->pid) return writeValue(*process->pid, ioDataSize, outData);
        // A process outside the helper's PID namespace (another sandbox's,
        // or the host's whole machine seen from inside one) reads as -1:
        // no pid the helper could look up or descend from, so it is known
        // by its application id alone. Without that either, it cannot be
        // told apart from the host's.
        return process->applicationId ? writeValue(NO_OWN_PID, ioDataSize, outData) : failureStatus(PA_ERR_NOENTITY);
    case kAudioProcessPropertyBundleID:
        if (!process->applicationId) {
            return failureStatus(PA_ERR_NOENTITY);
        }
        if (*ioDataSize < sizeof(StringRef)) {
            return failureStatus(PA_ERR_INVALID);
        }
        return writeString(*process->applicationId, ioDataSize, outData);
    default: return failureStatus(PA_ERR_NOTSUPPORTED);
    }
}

}  // namespace

OSStatus readWatcherProperty(Session& session, AudioObjectID object, const AudioObjectPropertyAddress& address,
                             std::uint32_t, const void*, std::uint32_t* ioDataSize, void* outData)
{
    if (address.mSelector == kAudioHardwarePropertyProcessObjectList) {
        return object == kAudioObjectSystemObject ? readProcessList(session, ioDataSize, outData)
                                                  : failureStatus(PA_ERR_NOENTITY);
    }
    return readProcessProperty(object, address.mSelector, ioDataSize, outData);
}

OSStatus watcherPropertySize(Session& session, AudioObjectID object, const AudioObjectPropertyAddress& address,
                             std::uint32_t, const void*, std::uint32_t* outDataSize)
{
    switch (address.mSelector) {
    case kAudioHardwarePropertyProcessObjectList: {
        if (object != kAudioObjectSystemObject) {
            return failureStatus(PA_ERR_NOENTITY);
        }
        if (const OSStatus status = refresh(session); status != SUCCESS) {
            return status;
        }
        *outDataSize = static_cast<std::uint32_t>(table().objects.size() * sizeof(AudioObjectID));
        return SUCCESS;
    }
    case kAudioProcessPropertyIsRunningInput:
    case kAudioProcessPropertyPID:
        *outDataSize = sizeof(std::uint32_t);
        return findProcess(object) != nullptr ? SUCCESS : failureStatus(PA_ERR_NOENTITY);
    case kAudioProcessPropertyBundleID:
        *outDataSize = sizeof(StringRef);
        return findProcess(object) != nullptr ? SUCCESS : failureStatus(PA_ERR_NOENTITY);
    default: return failureStatus(PA_ERR_NOTSUPPORTED);
    }
}

}  // namespace platform::pulse
