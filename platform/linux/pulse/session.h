#pragma once
// The one connection of the process to the sound server: a threaded main
// loop (the client thread, which is also the audio IO thread) and a context
// that is made anew when the previous one was lost.
//
// Every function here except shared() expects the caller to hold the loop's
// lock (SessionLock). Callbacks of the loop run on the client thread with the
// lock held; they signal the loop and never wait.

#include <pulse/pulseaudio.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/linux/pulse/libpulse.h"

namespace platform::pulse {

class Session {
public:
    // Never destroyed: the process may exit on any thread while the client
    // thread still runs.
    static Session& shared();

    pa_threaded_mainloop* loop() const { return loop_; }

    // Makes sure a ready context exists, connecting when there is none or the
    // last one was lost. Returns 0 or the server's error code.
    OSStatus connect();
    pa_context* context() const { return context_; }
    bool contextGood() const;
    // The context's last error as a failure status (never 0).
    OSStatus lastFailure() const;

    // Waits for the client thread to signal. Returns when done() holds or the
    // context stops being good, whichever comes first.
    template <typename Done>
    void waitUntil(Done done)
    {
        while (!done() && contextGood()) {
            libpulse::pa_threaded_mainloop_wait(loop_);
        }
    }
    // Waits for an operation to finish and releases it; true when it ran to
    // its end, false when it was cancelled or the connection went away.
    bool await(pa_operation* operation);
    void signal() { libpulse::pa_threaded_mainloop_signal(loop_, 0); }

    // The default sink's name as the server last reported it, by any query.
    void noteDefaultSink(const std::string& name);

    // Device-change listeners: queued each time the default sink's name
    // changes, a running record stream fails, or the connection is lost.
    OSStatus addChangeListener(platform::dispatch::Queue* queue, AudioObjectPropertyListenerBlock listener);
    void notifyChange();

private:
    Session();
    static void onContextState(pa_context* context, void* self);
    static void onSubscription(pa_context* context, pa_subscription_event_type_t event, std::uint32_t index,
                               void* self);
    static void onServerInfo(pa_context* context, const pa_server_info* info, void* self);
    void subscribe();
    void askDefaultSink();

    struct Listener {
        platform::dispatch::Queue* queue;
        AudioObjectPropertyListenerBlock block;
    };

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool wasReady_ = false;
    std::optional<std::string> defaultSink_;
    std::vector<Listener> listeners_;
};

// Holds the loop's lock for its scope. On the client thread itself the lock
// is already held and nothing is done.
class SessionLock {
public:
    SessionLock();
    ~SessionLock();
    SessionLock(const SessionLock&) = delete;
    SessionLock& operator=(const SessionLock&) = delete;

    Session& session() const { return session_; }

private:
    Session& session_;
    bool locked_;
};

}  // namespace platform::pulse
