#include "platform/util/dispatch.h"

#include <pthread.h>

#include <deque>
#include <future>
#include <thread>

#include "platform/util/mutex.h"

namespace platform::util {

void Queue::sync(Job job)
{
    std::promise<void> done;
    auto finished = done.get_future();
    async([&] {
        job();
        done.set_value();
    });
    finished.wait();
}

namespace {

// A list of jobs guarded by one lock; shared by the serial and main queues.
class JobList {
public:
    void push(Job job)
    {
        {
            platform::util::MutexLock lock(mutex);
            pending.push_back(std::move(job));
        }
        ready.notifyOne();
    }

    // Waits for the next job; an empty job means the list was closed and is drained.
    Job pop()
    {
        platform::util::MutexLock lock(mutex);
        while (!closed && pending.empty()) ready.wait(lock);
        if (pending.empty()) return {};
        Job job = std::move(pending.front());
        pending.pop_front();
        return job;
    }

    void close()
    {
        {
            platform::util::MutexLock lock(mutex);
            closed = true;
        }
        ready.notifyAll();
    }

    void reopen()
    {
        platform::util::MutexLock lock(mutex);
        closed = false;
    }

private:
    platform::util::Mutex mutex;
    platform::util::ConditionVariable ready;
    std::deque<Job> pending GUARDED_BY(mutex);
    bool closed GUARDED_BY(mutex) = false;
};

void drain(JobList& jobs)
{
    while (Job job = jobs.pop()) job();
}

class MainQueue final : public Queue {
public:
    void async(Job job) override { jobs.push(std::move(job)); }
    JobList jobs;
};

MainQueue& theMainQueue()
{
    // Never destroyed: jobs from other threads may still arrive during exit.
    static auto* queue = new MainQueue;
    return *queue;
}

}  // namespace

// The kernel's limit on a thread's name, without the terminating NUL.
constexpr std::size_t THREAD_NAME_LIMIT = 15;

struct SerialQueue::State {
    JobList jobs;
    std::thread worker;
};

SerialQueue::SerialQueue(const std::string& label) : sharedState(std::make_shared<State>())
{
    std::string name = label;
    // Reverse-domain labels keep their most specific parts: "audio.link".
    while (name.size() > THREAD_NAME_LIMIT && name.find('.') != std::string::npos) name.erase(0, name.find('.') + 1);
    if (name.size() > THREAD_NAME_LIMIT) name.erase(0, name.size() - THREAD_NAME_LIMIT);
    sharedState->worker = std::thread([state = sharedState] { drain(state->jobs); });
    pthread_setname_np(sharedState->worker.native_handle(), name.c_str());
}

SerialQueue::~SerialQueue()
{
    sharedState->jobs.close();
    // The last owner of a queue may be one of its own jobs; its thread then
    // finishes the remaining jobs on its own.
    if (sharedState->worker.get_id() == std::this_thread::get_id()) {
        sharedState->worker.detach();
    } else {
        sharedState->worker.join();
    }
}

void SerialQueue::async(Job job)
{
    // The job may drop the last owner of this queue before push returns; the
    // local reference keeps the list alive until its wake-up has been sent.
    auto state = sharedState;
    state->jobs.push(std::move(job));
}

Queue& mainQueue() { return theMainQueue(); }

void runMainLoop()
{
    auto& queue = theMainQueue();
    drain(queue.jobs);
    queue.jobs.reopen();
}

void stopMainLoop() { theMainQueue().jobs.close(); }

void globalAsync(Job job) { std::thread(std::move(job)).detach(); }

struct Timer::State {
    platform::util::Mutex mutex;
    platform::util::ConditionVariable wake;
    bool cancelled GUARDED_BY(mutex) = false;
    bool tickPending GUARDED_BY(mutex) = false;
    std::thread clock;  // set by the constructor, joined by the destructor
};

Timer::Timer(Queue& target, std::chrono::nanoseconds interval, Job handler) : sharedState(std::make_shared<State>())
{
    auto shared = std::make_shared<Job>(std::move(handler));
    sharedState->clock = std::thread([state = sharedState, &target, interval, shared] {
        auto deadline = std::chrono::steady_clock::now();
        platform::util::MutexLock lock(state->mutex);
        while (!state->cancelled) {
            bool due = false;
            while (!state->cancelled && !due) due = !state->wake.waitUntil(lock, deadline);
            if (state->cancelled) break;
            if (!state->tickPending) {
                state->tickPending = true;
                target.async([state, shared] {
                    {
                        platform::util::MutexLock tickLock(state->mutex);
                        state->tickPending = false;
                    }
                    (*shared)();
                });
            }
            // Deadlines stay on the original grid; missed ones are skipped.
            auto now = std::chrono::steady_clock::now();
            do {
                deadline += interval;
            } while (deadline <= now);
        }
    });
}

Timer::~Timer()
{
    {
        platform::util::MutexLock lock(sharedState->mutex);
        sharedState->cancelled = true;
    }
    sharedState->wake.notifyAll();
    sharedState->clock.join();
}

}  // namespace platform::util
