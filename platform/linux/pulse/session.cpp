#include "platform/linux/pulse/session.h"

#include <cstdlib>
#include <thread>

#include "platform/linux/pulse/libpulse.h"
#include "platform/linux/pulse/status_codes.h"
#include "platform/util/host_identity.h"

namespace platform::pulse {

Session& Session::shared()
{
    static Session* const session = new Session;
    return *session;
}

Session::Session() : mainLoop(libpulse::pa_threaded_mainloop_new())
{
    // Named before it starts: naming a running loop renames the calling
    // thread, here the main thread, whose name is the process's.
    if (mainLoop != nullptr) {
        libpulse::pa_threaded_mainloop_set_name(mainLoop, "talvenor-audio-io");
    }
    // Without its client thread the backend cannot work at all; this only
    // happens when the process is out of memory or threads.
    if (mainLoop == nullptr || libpulse::pa_threaded_mainloop_start(mainLoop) < 0) {
        std::abort();
    }
}

bool Session::contextGood() const
{
    return activeContext != nullptr && PA_CONTEXT_IS_GOOD(libpulse::pa_context_get_state(activeContext));
}

OSStatus Session::lastFailure() const
{
    return failureStatus(activeContext != nullptr ? libpulse::pa_context_errno(activeContext)
                                                  : PA_ERR_CONNECTIONREFUSED);
}

OSStatus Session::connect()
{
    if (!contextGood()) {
        if (activeContext != nullptr) {
            libpulse::pa_context_set_state_callback(activeContext, nullptr, nullptr);
            libpulse::pa_context_set_subscribe_callback(activeContext, nullptr, nullptr);
            libpulse::pa_context_disconnect(activeContext);
            libpulse::pa_context_unref(activeContext);
        }
        pa_proplist* properties = libpulse::pa_proplist_new();
        libpulse::pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, platform::util::DISPLAY_NAME);
        libpulse::pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, platform::util::AUDIO_ID);
        activeContext = libpulse::pa_context_new_with_proplist(libpulse::pa_threaded_mainloop_get_api(mainLoop),
                                                               platform::util::DISPLAY_NAME, properties);
        libpulse::pa_proplist_free(properties);
        if (activeContext == nullptr) {
            return failureStatus(PA_ERR_INTERNAL);
        }
        wasReady = false;
        libpulse::pa_context_set_state_callback(activeContext, onContextState, this);
        // Never start a sound server of our own: no server means no capture.
        if (libpulse::pa_context_connect(activeContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            return lastFailure();
        }
    }
    // Only this thread replaces the context, and only here.
    pa_context* const context = activeContext;
    waitUntil([context] { return libpulse::pa_context_get_state(context) == PA_CONTEXT_READY; });
    return libpulse::pa_context_get_state(context) == PA_CONTEXT_READY ? SUCCESS : lastFailure();
}

bool Session::await(pa_operation* operation)
{
    if (operation == nullptr) {
        return false;
    }
    waitUntil([operation] { return libpulse::pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
    const bool done = libpulse::pa_operation_get_state(operation) == PA_OPERATION_DONE;
    if (!done) {
        libpulse::pa_operation_cancel(operation);
    }
    libpulse::pa_operation_unref(operation);
    return done;
}

void Session::onContextState(pa_context* context, void* self)
{
    auto& session = *static_cast<Session*>(self);
    session.signal();
    if (context != session.activeContext) {
        return;
    }
    const pa_context_state_t state = libpulse::pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) {
        session.wasReady = true;
        if (!session.listeners.empty()) {
            session.subscribe();
        }
    } else if (!PA_CONTEXT_IS_GOOD(state) && session.wasReady) {
        // The server went away under us: the capture must be rebuilt, and
        // the rebuild tells the host when the server cannot be reached.
        session.wasReady = false;
        session.notifyChange();
    }
}

bool Session::isPlaceholder(const std::string& name) { return name.empty() || name == "@DEFAULT_SINK@"; }

void Session::noteDefaultSink(const std::string& name)
{
    if (!isPlaceholder(name)) {
        defaultSink = name;
        seenByListeners = name;
    }
}

void Session::pauseUnlocked(std::chrono::milliseconds time)
{
    libpulse::pa_threaded_mainloop_unlock(mainLoop);
    std::this_thread::sleep_for(time);
    libpulse::pa_threaded_mainloop_lock(mainLoop);
}

OSStatus Session::addChangeListener(platform::util::Queue* queue, AudioObjectPropertyListenerBlock listener)
{
    if (queue == nullptr || !listener) {
        return failureStatus(PA_ERR_INVALID);
    }
    if (const OSStatus status = connect(); status != SUCCESS) {
        return status;
    }
    listeners.push_back({queue, std::move(listener)});
    if (listeners.size() == 1) {
        subscribe();
    }
    return SUCCESS;
}

void Session::subscribe()
{
    libpulse::pa_context_set_subscribe_callback(activeContext, onSubscription, this);
    if (pa_operation* operation =
            libpulse::pa_context_subscribe(activeContext, PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr)) {
        libpulse::pa_operation_unref(operation);
    }
    // Catches a change that happened before the subscription took effect.
    askDefaultSink();
}

void Session::askDefaultSink()
{
    if (pa_operation* operation = libpulse::pa_context_get_server_info(activeContext, onServerInfo, this)) {
        libpulse::pa_operation_unref(operation);
    }
}

void Session::onSubscription(pa_context*, pa_subscription_event_type_t event, std::uint32_t, void* self)
{
    if ((event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SERVER) {
        static_cast<Session*>(self)->askDefaultSink();
    }
}

void Session::onServerInfo(pa_context*, const pa_server_info* info, void* self)
{
    auto& session = *static_cast<Session*>(self);
    if (info == nullptr) {
        return;
    }
    const std::string name = info->default_sink_name != nullptr ? info->default_sink_name : "";
    // A placeholder is no news: a real default follows, or the capture's
    // stream fails for want of its sink.
    if (isPlaceholder(name) || session.defaultSink == name) {
        return;
    }
    const bool known = session.defaultSink.has_value();
    session.defaultSink = name;
    if (known && session.runningDeliveries == 0) {
        session.notifyChange();
    }
}

void Session::notifyChange()
{
    if (queuedDeliveries > 0) {
        return;
    }
    unseenChange = false;
    for (const Listener& listener : listeners) {
        ++queuedDeliveries;
        listener.queue->async([block = listener.block] { shared().deliver(block); });
    }
}

// Runs on the listener's queue, without the lock.
void Session::deliver(const AudioObjectPropertyListenerBlock& block)
{
    {
        SessionLock lock;
        --queuedDeliveries;
        ++runningDeliveries;
        seenByListeners = defaultSink.value_or("");
    }
    static constexpr AudioObjectPropertyAddress DEFAULT_OUTPUT{
        kAudioHardwarePropertyDefaultOutputDevice, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
    block(1, &DEFAULT_OUTPUT);
    SessionLock lock;
    --runningDeliveries;
    if (runningDeliveries == 0 && (unseenChange || defaultSink.value_or("") != seenByListeners)) {
        notifyChange();
    }
}

bool Session::notifyChangeUnseen()
{
    if (runningDeliveries > 0) {
        unseenChange = true;
    } else {
        notifyChange();
    }
    return !listeners.empty();
}

SessionLock::SessionLock()
    : lockedSession(Session::shared()), locked(!libpulse::pa_threaded_mainloop_in_thread(lockedSession.loop()))
{
    if (locked) {
        libpulse::pa_threaded_mainloop_lock(lockedSession.loop());
    }
}

SessionLock::~SessionLock()
{
    if (locked) {
        libpulse::pa_threaded_mainloop_unlock(lockedSession.loop());
    }
}

}  // namespace platform::pulse

#ifdef TALVENOR_THREAD_SANITIZED
// The sound-server client library is not instrumented: ThreadSanitizer does
// not see the atomics with which it hands its own mutexes between threads and
// reports the first lock of one on the client thread as a race with its
// allocation. Only races inside that lock call are left out; every access of
// ours is still checked.
extern "C" const char* __tsan_default_suppressions();
extern "C" const char* __tsan_default_suppressions() { return "race:pa_mutex_lock\n"; }
#endif
