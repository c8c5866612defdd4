#pragma once
// A mutex, its scoped lock and a condition variable the thread-safety
// analysis can follow: libstdc++'s std::mutex carries no capability
// attributes, so fields guarded by one could not be checked.

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/util/thread_annotations.h"

namespace platform::util {

class CAPABILITY("mutex") Mutex {
public:
    void lock() ACQUIRE() { mutex.lock(); }
    void unlock() RELEASE() { mutex.unlock(); }

private:
    friend class MutexLock;
    std::mutex mutex;
};

// Holds the mutex for its scope; unlock() and lock() let a thread step out
// of it for a while (to call out, or to do slow work).
class SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : held(mutex.mutex) {}
    ~MutexLock() RELEASE() {}
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    void lock() ACQUIRE() { held.lock(); }
    void unlock() RELEASE() { held.unlock(); }

private:
    friend class ConditionVariable;
    std::unique_lock<std::mutex> held;
};

// Waiting releases the lock and takes it again before returning, so the
// caller holds it throughout as far as the analysis is concerned. There is
// no predicate form: a lambda is checked as a function of its own, which does
// not hold the lock; callers loop on their condition instead.
class ConditionVariable {
public:
    void notifyOne() { condition.notify_one(); }
    void notifyAll() { condition.notify_all(); }
    void wait(MutexLock& lock) { condition.wait(lock.held); }
    // False once the deadline has passed.
    template <class Clock, class Duration>
    bool waitUntil(MutexLock& lock, const std::chrono::time_point<Clock, Duration>& deadline)
    {
        return condition.wait_until(lock.held, deadline) == std::cv_status::no_timeout;
    }

private:
    std::condition_variable condition;
};

}  // namespace platform::util
