#pragma once
// Small portable dispatch: serial queues with a thread each, the main queue
// drained by the main run loop, a concurrent global queue and repeating timers.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace platform::util {

using Job = std::function<void()>;

// A queue runs the jobs submitted to it one at a time, in submission order.
class Queue {
public:
    virtual ~Queue() = default;
    virtual void async(Job job) = 0;
    // Runs the job on the queue and waits until it has run. Never call it
    // from a job of the same queue.
    void sync(Job job);
};

// A serial queue with a thread of its own. Destroying it lets the jobs
// already queued run first.
class SerialQueue final : public Queue {
public:
    // The label names the queue's thread (its most specific dot-separated
    // parts within the kernel's 15 bytes), so the thread can be told apart in
    // a process viewer.
    explicit SerialQueue(const std::string& label);
    ~SerialQueue() override;
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(Job job) override;

private:
    struct State;
    std::shared_ptr<State> sharedState;
};

// The main queue: its jobs run on the thread that runs the main run loop.
Queue& mainQueue();

// Runs the main run loop on the calling thread: drains the main queue until
// stopMainLoop is called (which the helper itself never does).
void runMainLoop();
void stopMainLoop();

// The global concurrent queue of default quality of service: every job runs
// on a thread of its own, so a job may block for the life of the process.
void globalAsync(Job job);

// A repeating timer whose handler is queued on the target queue: first at
// once, then every interval, with zero leeway. A tick is not queued while the
// previous one is still waiting to run, so a slow queue never piles them up.
class Timer {
public:
    Timer(Queue& target, std::chrono::nanoseconds interval, Job handler);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

private:
    struct State;
    std::shared_ptr<State> sharedState;
};

}  // namespace platform::util
