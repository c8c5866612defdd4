// The scenario of the test-only helper build: a JSON file named by
// TALVENOR_SIM_SCENARIO that sets up the simulated platform and plays it.
//
// {
//   "devices": [{"id": 50, "uid": "a", "name": "A", "rate": 48000, "channels": 2,
//                "planar": false, "levels": [0.5, -0.1]}],   // replaces the default device
//   "default": 50,
//   "failures": [{"op": "AudioDeviceStart", "status": -50, "call": 2}],  // call 0: every call
//   "ioProcWithoutID": [1],            // calls of AudioDeviceCreateIOProcIDWithBlock
//   "period": 480,                     // frames per generated IO cycle
//   "speed": 1.0,                      // 2.0 plays twice as fast as real time
//   "changes": [{"afterCycles": 20, "default": 51}], // counted over all captures
//   "log": "/tmp/calls.log",           // every platform call, one a line
//   "processes": [{"id": 300, "pid": 4242, "bundleID": "org.example.Call", "runningInput": true}],
//   "cameras": [{"id": 400, "running": false}],
//   "parents": {"4242": 1},           // parent lookups; others fail
//   "timeline": [{"afterMs": 1500, "processes": [...], "cameras": [...]}]  // from the first call
// }
//
// With a scenario, every started IO proc generates its device's levels.

#include <fstream>
#include <optional>

#include "platform/sim/sim_world.h"

namespace platform::sim {
namespace {

struct Change {
    std::uint64_t afterCycles;
    platform::AudioObjectID device;
};

struct TimedChange {
    std::chrono::milliseconds after;
    std::optional<std::vector<Process>> processes;
    std::optional<std::vector<Camera>> cameras;
};

// Set while the world is first made, before any other thread sees it;
// read-only after.
struct Scenario {
    bool loaded = false;
    std::uint32_t period = 480;
    double speed = 1.0;
    std::vector<Change> changes;
};

Scenario& scenario()
{
    static auto* s = new Scenario;
    return *s;
}

// How far the scenario has played, changed by whichever thread holds the
// world's mutex.
struct Progress {
    std::vector<TimedChange> timeline;
    std::optional<std::chrono::steady_clock::time_point> firstCall;
    std::uint64_t cycles = 0;
};

// The world is only named so the compiler checks that its mutex is held.
Progress& progress([[maybe_unused]] World& w) REQUIRES(w.mutex)
{
    static auto* p = new Progress;
    return *p;
}

Device deviceFrom(const Message& entry)
{
    Device device;
    device.id = entry.at("id").get<platform::AudioObjectID>();
    device.uid = entry.value("uid", "");
    device.name = entry.value("name", "");
    device.rate = entry.value("rate", 48000.0);
    device.channels = entry.value("channels", 2u);
    device.planar = entry.value("planar", false);
    device.levels = entry.value("levels", std::vector<float>{0.0f});
    if (device.levels.empty()) device.levels = {0.0f};
    return device;
}

std::vector<Process> processesFrom(const Message& list)
{
    std::vector<Process> processes;
    for (const auto& entry : list) {
        processes.push_back({entry.at("id").get<platform::AudioObjectID>(), entry.value("pid", 0),
                             entry.value("bundleID", ""), entry.value("runningInput", false)});
    }
    return processes;
}

std::vector<Camera> camerasFrom(const Message& list)
{
    std::vector<Camera> cameras;
    for (const auto& entry : list) {
        cameras.push_back({entry.at("id").get<platform::CMIOObjectID>(), entry.value("running", false)});
    }
    return cameras;
}

}  // namespace

void loadScenario(World& w, const char* path)
{
    std::ifstream file(path);
    Message config = Message::parse(file);
    auto& s = scenario();
    s.loaded = true;
    if (config.contains("devices")) {
        w.devices.clear();
        for (const auto& entry : config["devices"]) w.devices.push_back(deviceFrom(entry));
        w.defaultDevice = w.devices.empty() ? 0 : w.devices.front().id;
    }
    w.defaultDevice = config.value("default", w.defaultDevice);
    for (const auto& failure : config.value("failures", Message::array())) {
        w.failures.emplace(failure.at("op").get<std::string>(),
                           Failure{failure.at("status").get<platform::OSStatus>(), failure.value("call", 0)});
    }
    w.procsWithoutID = config.value("ioProcWithoutID", std::vector<int>{});
    if (config.contains("log")) w.logFile = std::fopen(config["log"].get<std::string>().c_str(), "w");
    if (config.contains("processes")) w.processes = processesFrom(config["processes"]);
    if (config.contains("cameras")) w.cameras = camerasFrom(config["cameras"]);
    if (config.contains("parents")) {
        const Message& parents = config["parents"];
        for (auto entry = parents.begin(); entry != parents.end(); ++entry) {
            w.parents[std::stoi(entry.key())] = entry.value().get<std::int32_t>();
        }
    }
    for (const auto& change : config.value("timeline", Message::array())) {
        TimedChange timed{std::chrono::milliseconds(change.at("afterMs").get<std::int64_t>()), {}, {}};
        if (change.contains("processes")) timed.processes = processesFrom(change["processes"]);
        if (change.contains("cameras")) timed.cameras = camerasFrom(change["cameras"]);
        progress(w).timeline.push_back(timed);
    }
    s.period = config.value("period", 480u);
    s.speed = config.value("speed", 1.0);
    for (const auto& change : config.value("changes", Message::array())) {
        s.changes.push_back(
            {change.at("afterCycles").get<std::uint64_t>(), change.at("default").get<platform::AudioObjectID>()});
    }
}

bool scenarioGenerates() { return scenario().loaded; }

std::uint32_t scenarioPeriod() { return scenario().period; }

std::chrono::nanoseconds scenarioCycleTime(const Device& format)
{
    const double seconds = scenario().period / (format.rate > 0 ? format.rate : 48000) / scenario().speed;
    return std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * 1e9));
}

void fillScenarioCycle(const Device& format, std::vector<std::vector<float>>& channels, std::uint32_t frames)
{
    channels.assign(format.channels, std::vector<float>(frames));
    for (std::uint32_t c = 0; c < format.channels; ++c) {
        std::fill(channels[c].begin(), channels[c].end(), format.levels[c % format.levels.size()]);
    }
}

void afterScenarioCycle()
{
    auto& w = world();
    platform::util::MutexLock lock(w.mutex);
    const std::uint64_t cycles = ++progress(w).cycles;
    for (const auto& change : scenario().changes) {
        if (change.afterCycles != cycles) continue;
        w.defaultDevice = change.device;
        notifyListeners(w);
    }
}

}  // namespace platform::sim

namespace platform::sim {

void applyScenarioTimeline(World& w)
{
    auto& s = progress(w);
    if (s.timeline.empty()) return;
    const auto now = std::chrono::steady_clock::now();
    if (!s.firstCall) s.firstCall = now;
    while (!s.timeline.empty() && now - *s.firstCall >= s.timeline.front().after) {
        auto& change = s.timeline.front();
        if (change.processes) w.processes = *change.processes;
        if (change.cameras) w.cameras = *change.cameras;
        s.timeline.erase(s.timeline.begin());
    }
}

}  // namespace platform::sim
