#pragma once
// The one connection of the process to the sound server: a threaded main
// loop (the client thread, which is also the audio IO thread) and a context
// that is made anew when the previous one was lost.
//
// Every function here except shared() and loop() expects the caller to hold
// the loop's lock (SessionLock). Callbacks of the loop run on the client
// thread with the lock held; they signal the loop and never wait.

#include <pulse/pulseaudio.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/linux/pulse/libpulse.h"
#include "platform/linux/pulse/loop_lock.h"

namespace platform::pulse {

class Session {
public:
    // Never destroyed: the process may exit on any thread while the client
    // thread still runs.
    static Session& shared();

    pa_threaded_mainloop* loop() const { return mainLoop; }

    // Makes sure a ready context exists, connecting when there is none or the
    // last one was lost. Returns 0 or the server's error code.
    OSStatus connect() REQUIRES(loopLock);
    pa_context* context() const REQUIRES(loopLock) { return activeContext; }
    bool contextGood() const REQUIRES(loopLock);
    // The context's last error as a failure status (never 0).
    OSStatus lastFailure() const REQUIRES(loopLock);

    // Waits for the client thread to signal. Returns when done() holds or the
    // context stops being good, whichever comes first.
    template <typename Done>
    void waitUntil(Done done) REQUIRES(loopLock)
    {
        while (!done() && contextGood()) {
            libpulse::pa_threaded_mainloop_wait(mainLoop);
        }
    }
    // Waits for an operation to finish and releases it; true when it ran to
    // its end, false when it was cancelled or the connection went away.
    bool await(pa_operation* operation) REQUIRES(loopLock);
    void signal() REQUIRES(loopLock) { libpulse::pa_threaded_mainloop_signal(mainLoop, 0); }

    // The default sink's name as a query reported it; a listener running
    // now has looked at it.
    void noteDefaultSink(const std::string& name) REQUIRES(loopLock);
    // An empty name, or the placeholder a server names while it has no
    // default sink (PipeWire does for a few milliseconds after the default
    // sink was removed, until its session manager names the next one).
    static bool isPlaceholder(const std::string& name);
    // Releases the loop's lock for a while, so the client thread can take
    // in what the server says meanwhile.
    void pauseUnlocked(std::chrono::milliseconds time) REQUIRES(loopLock);

    // Device-change listeners: queued when the default sink's name changes,
    // a running record stream fails, or the connection is lost. One change
    // of the default output is one notification, though removing the
    // default sink both fails the stream and changes the default (through a
    // placeholder, on PipeWire): a notification that is queued stands for
    // every change until its listener starts, and a change while listeners
    // run is told afterwards only when they did not see it.
    OSStatus addChangeListener(platform::util::Queue* queue, AudioObjectPropertyListenerBlock listener)
        REQUIRES(loopLock);
    void notifyChange() REQUIRES(loopLock);
    // A change the running listeners did not see whole (they read the
    // default sink before and after it changed): told again once they are
    // done, or at once when none runs. False when no listener is registered.
    bool notifyChangeUnseen() REQUIRES(loopLock);

private:
    Session();
    static void onContextState(pa_context* context, void* self) REQUIRES(loopLock);
    static void onSubscription(pa_context* context, pa_subscription_event_type_t event, std::uint32_t index, void* self)
        REQUIRES(loopLock);
    static void onServerInfo(pa_context* context, const pa_server_info* info, void* self) REQUIRES(loopLock);
    void subscribe() REQUIRES(loopLock);
    void askDefaultSink() REQUIRES(loopLock);
    void deliver(const AudioObjectPropertyListenerBlock& block) EXCLUDES(loopLock);

    struct Listener {
        platform::util::Queue* queue;
        AudioObjectPropertyListenerBlock block;
    };

    pa_threaded_mainloop* mainLoop = nullptr;  // set by the constructor, read-only after
    pa_context* activeContext GUARDED_BY(loopLock) = nullptr;
    bool wasReady GUARDED_BY(loopLock) = false;
    // The latest real name any answer gave.
    std::optional<std::string> defaultSink GUARDED_BY(loopLock);
    // The default sink the running listeners know of.
    std::string seenByListeners GUARDED_BY(loopLock);
    int queuedDeliveries GUARDED_BY(loopLock) = 0;  // listeners queued and not yet started
    int runningDeliveries GUARDED_BY(loopLock) = 0;
    // A change to tell once the running listeners are done.
    bool unseenChange GUARDED_BY(loopLock) = false;
    std::vector<Listener> listeners GUARDED_BY(loopLock);
};

// Holds the loop's lock for its scope. On the client thread itself the lock
// is already held and nothing is done.
class SCOPED_CAPABILITY SessionLock {
public:
    SessionLock() ACQUIRE(loopLock);
    ~SessionLock() RELEASE();
    SessionLock(const SessionLock&) = delete;
    SessionLock& operator=(const SessionLock&) = delete;

    Session& session() const { return lockedSession; }

private:
    Session& lockedSession;
    bool locked;
};

}  // namespace platform::pulse
