#pragma once
// The simulated platform's state, shared by its operations, its control
// functions and its scenario player. Guarded by World::mutex.

#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "platform/sim/sim_control.h"
#include "platform/util/mutex.h"

namespace platform::sim {

// The thread of one running IO proc: it runs the block for each delivered
// buffer list or, in a scenario, for generated ones.
class IOThread {
public:
    IOThread(platform::AudioDeviceIOBlock block, const Device& format);
    ~IOThread();  // stops and joins: the block never runs after it
    bool deliver(const platform::AudioBufferList& list) EXCLUDES(mutex);

private:
    void run() EXCLUDES(mutex);
    void generateCycle() EXCLUDES(mutex);

    // Set at construction, then read only by the IO thread.
    platform::AudioDeviceIOBlock ioBlock;
    Device deviceFormat;
    // Shared by the caller's thread and the IO thread.
    platform::util::Mutex mutex;
    platform::util::ConditionVariable wake;
    std::deque<std::function<void()>> work GUARDED_BY(mutex);
    bool stopping GUARDED_BY(mutex) = false;
    std::thread ioThread;
};

struct Listener {
    platform::util::Queue* queue;
    platform::AudioObjectPropertyListenerBlock block;
};

struct Tap {
    platform::CATapDescription description;
    Device format;  // the default output device's format when the tap was made
};

struct Proc {
    platform::AudioObjectID device = 0;
    platform::AudioDeviceIOBlock block;
    std::unique_ptr<IOThread> thread;  // present while started
};

struct Failure {
    platform::OSStatus status;
    int atCall;  // 0: every call
};

// Every field is read and written under mutex, from whichever thread calls
// the simulated operations (main, main queue, IO threads, the test). Blocks
// (listeners, IO blocks) are called with the mutex released.
struct World {
    platform::util::Mutex mutex;
    std::vector<Device> devices GUARDED_BY(mutex);
    platform::AudioObjectID defaultDevice GUARDED_BY(mutex) = 0;
    std::vector<Process> processes GUARDED_BY(mutex);
    std::vector<Camera> cameras GUARDED_BY(mutex);
    std::map<std::int32_t, std::int32_t> parents GUARDED_BY(mutex);
    std::vector<Listener> listeners GUARDED_BY(mutex);
    std::map<platform::AudioObjectID, Tap> taps GUARDED_BY(mutex);
    std::map<platform::AudioObjectID, Message> aggregates GUARDED_BY(mutex);
    std::map<platform::AudioDeviceIOProcID, Proc> procs GUARDED_BY(mutex);
    std::vector<platform::CATapDescription> tapHistory GUARDED_BY(mutex);
    std::vector<Message> aggregateHistory GUARDED_BY(mutex);
    std::map<std::string, int> callCounts GUARDED_BY(mutex);
    std::multimap<std::string, Failure> failures GUARDED_BY(mutex);
    std::vector<int> procsWithoutID GUARDED_BY(mutex);  // call numbers of AudioDeviceCreateIOProcIDWithBlock
    std::vector<std::string> log GUARDED_BY(mutex);
    std::FILE* logFile GUARDED_BY(mutex) = nullptr;  // scenario: every call, written as it happens
    platform::AudioObjectID nextID GUARDED_BY(mutex) = 100;
};

// The world, loaded from the scenario file on first use when there is one.
World& world();
void resetLocked(World& w) REQUIRES(w.mutex);

// Counts and logs a call; the status it must fail with, or 0.
// The scenario's log file also gets the detail text, when there is one.
platform::OSStatus recordCall(World& w, const std::string& operation, const std::string& detail = {}) REQUIRES(w.mutex);

const Device* findDevice(const World& w, platform::AudioObjectID id) REQUIRES(w.mutex);
// Queues every 'dOut' listener on its queue.
void notifyListeners(World& w) REQUIRES(w.mutex);

// Scenario playing: generated signal and timed default-device changes.
void loadScenario(World& w, const char* path) REQUIRES(w.mutex);
bool scenarioGenerates();
void fillScenarioCycle(const Device& format, std::vector<std::vector<float>>& channels, std::uint32_t frames);
std::uint32_t scenarioPeriod();
std::chrono::nanoseconds scenarioCycleTime(const Device& format);
void afterScenarioCycle();
// Applies the scenario's timed changes of processes and cameras that are due.
void applyScenarioTimeline(World& w) REQUIRES(w.mutex);

}  // namespace platform::sim
