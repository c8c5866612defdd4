// The shipped helper's watcher mode against a private sound server.

#include <signal.h>

#include "tests/linux_audio/backend_fixture.h"
#include "tests/support/child_process.h"

namespace linux_audio_test {
namespace {

using namespace std::chrono_literals;
using test_support::ChildProcess;

// A recorder that is not a descendant of the test (its shell exits at once,
// so it is re-parented), since the watcher leaves out its parent's family.
pid_t startStrangerRecording(const SoundServer& server, const std::string& source)
{
    const auto started = test_support::run(
        "/bin/sh", {"sh", "-c", findProgram("parec") + " --device=" + source + " /dev/null >/dev/null 2>&1 & echo $!"},
        server.environment());
    return pid_t(std::stol(started.output));
}

TEST_F(BackendTest, WatcherReportsAStrangerRecordingTheMicrophoneAndNotOneRecordingAMonitor)
{
    ChildProcess watcher(TALVENOR_HELPER, {"talvenor-helper", "--watch-calls"}, server().environment(), true);
    EXPECT_EQ(watcher.readLine(10s), R"({"apps":[],"camera":false,"microphone":false,"type":"calls"})");

    const pid_t monitorRecorder = startStrangerRecording(server(), "talvenor_speakers.monitor");
    const pid_t microphoneRecorder = startStrangerRecording(server(), "talvenor_microphone");
    EXPECT_EQ(watcher.readLine(10s), R"({"apps":["pacat"],"camera":false,"microphone":true,"type":"calls"})");

    ::kill(microphoneRecorder, SIGTERM);
    EXPECT_EQ(watcher.readLine(10s), R"({"apps":[],"camera":false,"microphone":false,"type":"calls"})");
    ::kill(monitorRecorder, SIGTERM);
}

}  // namespace
}  // namespace linux_audio_test
