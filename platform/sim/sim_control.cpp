// The control side of the simulated audio platform.

#include <cstdlib>

#include "platform/sim/sim_world.h"

namespace platform::sim {

World& world()
{
    // Never destroyed: IO and queue threads may still use it during exit.
    static World* w = [] {
        auto* created = new World;
        platform::util::MutexLock lock(created->mutex);
        resetLocked(*created);
        if (const char* scenario = std::getenv("TALVENOR_SIM_SCENARIO")) loadScenario(*created, scenario);
        return created;
    }();
    return *w;
}

void resetLocked(World& w)
{
    w.devices = {{50, "sim-speakers", "Sim Speakers", 48000, 2, false}};
    w.defaultDevice = 50;
    w.processes.clear();
    w.cameras.clear();
    w.parents.clear();
    w.listeners.clear();
    w.taps.clear();
    w.aggregates.clear();
    w.procs.clear();
    w.tapHistory.clear();
    w.aggregateHistory.clear();
    w.callCounts.clear();
    w.failures.clear();
    w.procsWithoutID.clear();
    w.log.clear();
}

void reset()
{
    auto& w = world();
    std::map<platform::AudioDeviceIOProcID, Proc> procs;
    {
        platform::util::MutexLock lock(w.mutex);
        procs.swap(w.procs);
        resetLocked(w);
    }
    for (auto& [id, proc] : procs) delete reinterpret_cast<char*>(id);  // threads join as procs goes
}

void addDevice(const Device& device)
{
    auto& w = world();
    platform::util::MutexLock lock(w.mutex);
    w.devices.push_back(device);
}

void setDefaultOutputDevice(platform::AudioObjectID device)
{
    auto& w = world();
    platform::util::MutexLock lock(w.mutex);
    w.defaultDevice = device;
    notifyListeners(w);
}

void setProcesses(const std::vector<Process>& processes)
{
    auto& w = world();
    platform::util::MutexLock lock(w.mutex);
    w.processes = processes;
}

void setCameras(const std::vector<Camera>& cameras)
{
    auto& w = world();
    platform::util::MutexLock lock(w.mutex);
    w.cameras = cameras;
}

void setParents(const std::map<std::int32_t, std::int32_t>& parents)
{
    auto& w = world();
    platform::util::MutexLock lock(w.mutex);
    w.parents = parents;
}

void failCall(const std::string& operation, platform::OSStatus status, int nth)
{
    auto& w = world();
    platform::util::MutexLock lock(w.mutex);
    int atCall = nth == 0 ? 0 : w.callCounts[operation] + nth;
    w.failures.emplace(operation, Failure{status, atCall});
}

void ioProcWithoutID(int nth)
{
    auto& w = world();
    platform::util::MutexLock lock(w.mutex);
    w.procsWithoutID.push_back(w.callCounts["AudioDeviceCreateIOProcIDWithBlock"] + nth);
}

std::vector<std::string> calls()
{
    auto& w = world();
    platform::util::MutexLock lock(w.mutex);
    return w.log;
}

void clearCalls()
{
    auto& w = world();
    platform::util::MutexLock lock(w.mutex);
    w.log.clear();
}

std::vector<platform::CATapDescription> tapDescriptions()
{
    auto& w = world();
    platform::util::MutexLock lock(w.mutex);
    return w.tapHistory;
}

std::vector<Message> aggregateDescriptions()
{
    auto& w = world();
    platform::util::MutexLock lock(w.mutex);
    return w.aggregateHistory;
}

std::size_t liveObjects()
{
    auto& w = world();
    platform::util::MutexLock lock(w.mutex);
    return w.taps.size() + w.aggregates.size() + w.procs.size();
}

bool ioRunning()
{
    auto& w = world();
    platform::util::MutexLock lock(w.mutex);
    for (const auto& [id, proc] : w.procs) {
        if (proc.thread) return true;
    }
    return false;
}

bool deliver(const platform::AudioBufferList& list)
{
    auto& w = world();
    platform::util::MutexLock lock(w.mutex);
    for (auto& [id, proc] : w.procs) {
        if (proc.thread) return proc.thread->deliver(list);
    }
    return false;
}

}  // namespace platform::sim
