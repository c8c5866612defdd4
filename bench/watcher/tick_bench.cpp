// The cost of one watcher tick (process list, per-process reads, ancestor
// walks, camera scan, serialisation) with 20 recording streams on a private
// sound server and 500 more processes in the process table. The CPU column
// is the whole process's, the sound-server client thread included.
//
// Three cases: no camera node; one idle stand-in camera node (nothing opened
// or closed it, so the open files of the processes are not read again); and
// the tick right after the node was opened and closed, which reads the open
// files of every process.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

#include "platform/util/json_writer.h"
#include "tests/linux_audio/sound_server.h"
#include "tests/linux_watcher/launched_program.h"
#include "tests/support/temp_folder.h"
#include "watcher/call_activity.h"

namespace {

using linux_watcher_test::LaunchedProgram;

constexpr int RECORDERS = 20;
constexpr int IDLE_PROCESSES = 500;

struct Load {
    linux_audio_test::SoundServer server;
    test_support::TempFolder emptyDevices;
    test_support::TempFolder cameraDevices;
    std::vector<std::unique_ptr<LaunchedProgram>> programs;
    bool ready = false;

    Load()
    {
        if (!server.running()) {
            return;
        }
        server.useInThisProcess();
        std::ofstream(cameraDevices / "video0") << "stand-in";
        const std::string parecord = linux_audio_test::findProgram("parecord");
        for (int i = 0; i < RECORDERS; ++i) {
            auto environment = server.environment();
            environment["PULSE_PROP"] = "application.id=org.example.call" + std::to_string(i);
            // Detached, as applications started from a desktop are.
            programs.push_back(std::make_unique<LaunchedProgram>(
                0, parecord, std::vector<std::string>{"parecord", "/dev/null"}, environment));
        }
        for (int i = 0; i < IDLE_PROCESSES; ++i) {
            programs.push_back(
                std::make_unique<LaunchedProgram>(1, "/bin/sleep", std::vector<std::string>{"sleep", "3600"}));
        }
        for (int tries = 0; tries < 200 && !ready; ++tries) {
            ready = server.pactlJson({"list", "source-outputs"}).size() == RECORDERS;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
};

Load& load()
{
    static Load shared;
    return shared;
}

void tick(benchmark::State& state, const std::string& deviceFolder, bool touchNode = false)
{
    Load& setting = load();
    if (!setting.ready) {
        state.SkipWithError("no private sound server, or the recorders did not start");
        return;
    }
    ::setenv("TALVENOR_TEST_DEV_ROOT", deviceFolder.c_str(), 1);
    const std::int32_t parent = ::getppid();
    std::size_t apps = 0;
    const std::string node = deviceFolder + "/video0";
    for (auto _ : state) {
        if (touchNode) {
            std::ifstream opened(node);
        }
        const auto listed = recordingApps(parent);
        const bool camera = cameraInUse();
        auto line = platform::util::serialize(callsMessage(listed, camera), platform::util::Form::Sorted);
        benchmark::DoNotOptimize(line);
        apps = listed.size();
    }
    state.counters["apps"] = double(apps);
}

void BM_TickWithoutCameraNode(benchmark::State& state) { tick(state, load().emptyDevices.path()); }
void BM_TickWithIdleCameraNode(benchmark::State& state) { tick(state, load().cameraDevices.path()); }
void BM_TickAfterCameraNodeOpened(benchmark::State& state) { tick(state, load().cameraDevices.path(), true); }

BENCHMARK(BM_TickWithoutCameraNode)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickWithIdleCameraNode)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickAfterCameraNodeOpened)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
