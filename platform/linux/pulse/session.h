#pragma once
// The one connection of the process to the sound server: a threaded main
// loop (the client thread, which is also the audio IO thread) and a context
// that is made anew when the previous one was lost.
//
// Every function here except shared() expects the caller to hold the loop's
// lock (SessionLock). Callbacks of the loop run on the client thread with the
// lock held; they signal the loop and never wait.

#include <pulse/pulseaudio.h>

#include <chrono>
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

    // The default sink's name as a query reported it; a listener running
    // now has looked at it.
    void noteDefaultSink(const std::string& name);
    // An empty name, or the placeholder a server names while it has no
    // default sink (PipeWire does for a few milliseconds after the default
    // sink was removed, until its session manager names the next one).
    static bool isPlaceholder(const std::string& name);
    // Releases the loop's lock for a while, so the client thread can take
    // in what the server says meanwhile.
    void pauseUnlocked(std::chrono::milliseconds time);

    // Device-change listeners: queued when the default sink's name changes,
    // a running record stream fails, or the connection is lost. One change
    // of the default output is one notification, though removing the
    // default sink both fails the stream and changes the default (through a
    // placeholder, on PipeWire): a notification that is queued stands for
    // every change until its listener starts, and a change while listeners
    // run is told afterwards only when they did not see it.
    OSStatus addChangeListener(platform::dispatch::Queue* queue, AudioObjectPropertyListenerBlock listener);
    void notifyChange();
    // A change the running listeners did not see whole (they read the
    // default sink before and after it changed): told again once they are
    // done, or at once when none runs. False when no listener is registered.
    bool notifyChangeUnseen();

private:
    Session();
    static void onContextState(pa_context* context, void* self);
    static void onSubscription(pa_context* context, pa_subscription_event_type_t event, std::uint32_t index,
                               void* self);
    static void onServerInfo(pa_context* context, const pa_server_info* info, void* self);
    void subscribe();
    void askDefaultSink();
    void deliver(const AudioObjectPropertyListenerBlock& block);

    struct Listener {
        platform::dispatch::Queue* queue;
        AudioObjectPropertyListenerBlock block;
    };

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool wasReady_ = false;
    std::optional<std::string> defaultSink_;  // the latest real name any answer gave
    std::string seenByListeners_;             // the default sink the running listeners know of
    int queuedDeliveries_ = 0;                // listeners queued and not yet started
    int runningDeliveries_ = 0;
    bool unseenChange_ = false;  // a change to tell once the running listeners are done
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
