#include "platform/linux/pulse/server_queries.h"

#include <chrono>

#include "platform/linux/pulse/libpulse.h"
#include "platform/linux/pulse/status_codes.h"

namespace platform::pulse {

namespace {

constexpr std::chrono::seconds DEFAULT_SINK_WAIT{2};
constexpr std::chrono::milliseconds DEFAULT_SINK_POLL{10};

struct ServerAnswer {
    Session* session = nullptr;
    bool answered = false;
    ServerFacts facts;
};

void onServerInfo(pa_context*, const pa_server_info* info, void* userdata) REQUIRES(loopLock)
{
    auto& answer = *static_cast<ServerAnswer*>(userdata);
    if (info != nullptr) {
        answer.answered = true;
        answer.facts.defaultSink = info->default_sink_name != nullptr ? info->default_sink_name : "";
        answer.facts.defaultFormat.spec = {PA_SAMPLE_FLOAT32LE, info->sample_spec.rate, info->sample_spec.channels};
        answer.facts.defaultFormat.map = info->channel_map;
    }
    answer.session->signal();
}

struct SinkAnswer {
    Session* session = nullptr;
    bool found = false;
    SinkFacts facts;
};

void onSinkInfo(pa_context*, const pa_sink_info* info, int endOfList, void* userdata) REQUIRES(loopLock)
{
    auto& answer = *static_cast<SinkAnswer*>(userdata);
    if (endOfList == 0 && info != nullptr) {
        answer.found = true;
        answer.facts.name = info->name != nullptr ? info->name : "";
        answer.facts.description = info->description != nullptr ? info->description : "";
        answer.facts.monitorSource = info->monitor_source_name != nullptr ? info->monitor_source_name : "";
        answer.facts.format.spec = {PA_SAMPLE_FLOAT32LE, info->sample_spec.rate, info->sample_spec.channels};
        answer.facts.format.map = info->channel_map;
        return;
    }
    answer.session->signal();
}

// The status for an answer that never came: the server's reason, or "no such
// entity" when the server answered with nothing.
OSStatus missingAnswer(Session& session, bool completed) REQUIRES(loopLock)
{
    if (!session.contextGood()) {
        return session.lastFailure();
    }
    const int error = libpulse::pa_context_errno(session.context());
    return failureStatus(completed || error == PA_OK ? PA_ERR_NOENTITY : error);
}

}  // namespace

OSStatus queryServer(Session& session, ServerFacts& facts) REQUIRES(loopLock)
{
    if (const OSStatus status = session.connect(); status != SUCCESS) {
        return status;
    }
    ServerAnswer answer;
    answer.session = &session;
    const bool completed =
        session.await(libpulse::pa_context_get_server_info(session.context(), onServerInfo, &answer));
    if (!completed || !answer.answered) {
        return missingAnswer(session, completed);
    }
    session.noteDefaultSink(answer.facts.defaultSink);
    facts = answer.facts;
    return SUCCESS;
}

OSStatus querySink(Session& session, const std::string& name, SinkFacts& facts) REQUIRES(loopLock)
{
    if (name.empty()) {
        return failureStatus(PA_ERR_NOENTITY);
    }
    if (const OSStatus status = session.connect(); status != SUCCESS) {
        return status;
    }
    SinkAnswer answer;
    answer.session = &session;
    const bool completed =
        session.await(libpulse::pa_context_get_sink_info_by_name(session.context(), name.c_str(), onSinkInfo, &answer));
    if (!completed || !answer.found) {
        return missingAnswer(session, completed);
    }
    facts = answer.facts;
    return SUCCESS;
}

OSStatus awaitDefaultSink(Session& session, ServerFacts& server, SinkFacts& sink, bool& found) REQUIRES(loopLock)
{
    const auto deadline = std::chrono::steady_clock::now() + DEFAULT_SINK_WAIT;
    for (;;) {
        if (const OSStatus status = queryServer(session, server); status != SUCCESS) {
            return status;
        }
        if (!Session::isPlaceholder(server.defaultSink)) {
            const OSStatus status = querySink(session, server.defaultSink, sink);
            if (status != failureStatus(PA_ERR_NOENTITY)) {
                found = status == SUCCESS;
                return status;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            found = false;
            return SUCCESS;
        }
        session.pauseUnlocked(DEFAULT_SINK_POLL);
    }
}

}  // namespace platform::pulse
