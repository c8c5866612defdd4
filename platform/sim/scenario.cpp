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
//   "log": "/tmp/calls.log"            // every platform call, one a line
// }
//
// With a scenario, every started IO proc generates its device's levels.

#include <fstream>

#include "platform/sim/sim_world.h"

namespace sim {
namespace {

struct Change {
    std::uint64_t afterCycles;
    platform::AudioObjectID device;
};

struct Scenario {
    bool loaded = false;
    std::uint32_t period = 480;
    double speed = 1.0;
    std::vector<Change> changes;
    std::uint64_t cycles = 0;  // guarded by the world's mutex
};

Scenario& scenario()
{
    static auto* s = new Scenario;
    return *s;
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
    s.period = config.value("period", 480u);
    s.speed = config.value("speed", 1.0);
    for (const auto& change : config.value("changes", Message::array())) {
        s.changes.push_back({change.at("afterCycles").get<std::uint64_t>(),
                             change.at("default").get<platform::AudioObjectID>()});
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
    std::lock_guard lock(w.mutex);
    auto& s = scenario();
    ++s.cycles;
    for (const auto& change : s.changes) {
        if (change.afterCycles != s.cycles) continue;
        w.defaultDevice = change.device;
        notifyListeners(w);
    }
}

}  // namespace sim
