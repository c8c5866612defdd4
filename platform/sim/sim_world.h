#pragma once
// The simulated platform's state, shared by its operations, its control
// functions and its scenario player. Guarded by World::mutex.

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/sim/sim_control.h"

namespace platform::sim {

// The thread of one running IO proc: it runs the block for each delivered
// buffer list or, in a scenario, for generated ones.
class IOThread {
public:
    IOThread(platform::AudioDeviceIOBlock block, const Device& format);
    ~IOThread();  // stops and joins: the block never runs after it
    bool deliver(const platform::AudioBufferList& list);

private:
    void run();
    void generateCycle();

    // Set at construction, then read only by the IO thread.
    platform::AudioDeviceIOBlock block_;
    Device format_;
    // work_ and stopping_ are shared by the caller's thread and the IO
    // thread, always under mutex_.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> work_;
    bool stopping_ = false;
    std::thread thread_;
};

struct Listener {
    platform::dispatch::Queue* queue;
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
    std::mutex mutex;
    std::vector<Device> devices;
    platform::AudioObjectID defaultDevice = 0;
    std::vector<Process> processes;
    std::vector<Camera> cameras;
    std::map<std::int32_t, std::int32_t> parents;
    std::vector<Listener> listeners;
    std::map<platform::AudioObjectID, Tap> taps;
    std::map<platform::AudioObjectID, Message> aggregates;
    std::map<platform::AudioDeviceIOProcID, Proc> procs;
    std::vector<platform::CATapDescription> tapHistory;
    std::vector<Message> aggregateHistory;
    std::map<std::string, int> callCounts;
    std::multimap<std::string, Failure> failures;
    std::vector<int> procsWithoutID;  // call numbers of AudioDeviceCreateIOProcIDWithBlock
    std::vector<std::string> log;
    std::FILE* logFile = nullptr;  // scenario: every call, written as it happens
    platform::AudioObjectID nextID = 100;
};

// The world, loaded from the scenario file on first use when there is one.
World& world();
void resetLocked(World& w);

// Counts and logs a call; the status it must fail with, or 0.
// The scenario's log file also gets the detail text, when there is one.
platform::OSStatus recordCall(World& w, const std::string& operation, const std::string& detail = {});

const Device* findDevice(const World& w, platform::AudioObjectID id);
// Queues every 'dOut' listener on its queue.
void notifyListeners(World& w);

// Scenario playing: generated signal and timed default-device changes.
void loadScenario(World& w, const char* path);
bool scenarioGenerates();
void fillScenarioCycle(const Device& format, std::vector<std::vector<float>>& channels, std::uint32_t frames);
std::uint32_t scenarioPeriod();
std::chrono::nanoseconds scenarioCycleTime(const Device& format);
void afterScenarioCycle();
// Applies the scenario's timed changes of processes and cameras that are due.
void applyScenarioTimeline(World& w);

}  // namespace platform::sim
