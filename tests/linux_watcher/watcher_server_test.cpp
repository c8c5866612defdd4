// Watcher mode of the shipped helper against a private sound server: real
// recorders (parecord and a test recorder) as detached processes and at
// chosen depths below the watcher's parent, which is this test process.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "tests/linux_audio/sound_server.h"
#include "tests/linux_watcher/launched_program.h"
#include "tests/linux_watcher/watcher_run.h"
#include "tests/support/orphaned_watcher.h"
#include "tests/support/temp_folder.h"

using namespace std::chrono_literals;
using linux_audio_test::SoundServer;
using linux_watcher_test::appsOf;
using linux_watcher_test::LaunchedProgram;
using linux_watcher_test::QUIET;
using linux_watcher_test::WatcherRun;
using Strings = std::vector<std::string>;

namespace {

const std::string HELPER = TALVENOR_HELPER;
const std::string RECORDER = TALVENOR_TEST_RECORDER;
const std::string MICROPHONE = "talvenor_microphone";

class WatcherAgainstServer : public ::testing::Test {
protected:
    void SetUp() override { TALVENOR_REQUIRE_SOUND_SERVER(soundServer); }

    // parecord on a source, with extra client properties (PULSE_PROP).
    std::unique_ptr<LaunchedProgram> parecord(int depth, const std::string& properties,
                                              const std::string& source = MICROPHONE)
    {
        auto environment = soundServer.environment();
        environment["PULSE_PROP"] = properties;
        const std::string program = linux_audio_test::findProgram("parecord");
        return std::make_unique<LaunchedProgram>(depth, program, Strings{"parecord", "--device=" + source, "/dev/null"},
                                                 environment);
    }

    std::unique_ptr<LaunchedProgram> corkedRecorder(const std::string& properties)
    {
        auto environment = soundServer.environment();
        environment["PULSE_PROP"] = properties;
        return std::make_unique<LaunchedProgram>(0, RECORDER, Strings{"recorder", MICROPHONE, "1", "corked"},
                                                 environment);
    }

    // Waits until the server lists this many streams of each kind.
    void awaitStreams(std::size_t records, std::size_t playbacks = 0)
    {
        ASSERT_TRUE(soundServer.waitForStreams(records, playbacks))
            << "the server never listed " << records << " record and " << playbacks << " playback streams";
    }

    WatcherRun startWatcher() { return WatcherRun(HELPER, soundServer.environment()); }

    SoundServer soundServer;
};

TEST_F(WatcherAgainstServer, ARecorderAppearsWithinTwoTicksAndGoesWhenItEnds)
{
    WatcherRun watcher = startWatcher();
    ASSERT_EQ(watcher.nextLine(2s), QUIET);
    auto recorder = parecord(0, "");
    awaitStreams(1);
    // Two ticks, with some room for a loaded machine.
    const auto appeared = watcher.nextLine(2500ms);
    ASSERT_TRUE(appeared) << "not listed within two ticks of its stream";
    // parecord is the record mode of pacat, whose executable name it reports.
    EXPECT_EQ(appsOf(*appeared), Strings{"pacat"});
    recorder->stop();
    EXPECT_EQ(watcher.nextLine(2500ms), QUIET);
    EXPECT_EQ(watcher.linesWithin(1500ms), Strings{}) << "two lines in all";
}

TEST_F(WatcherAgainstServer, LabelsComeFromTheProcessIdentity)
{
    const std::string noBinary = "application.process.binary=''";
    auto byApplicationId = parecord(0, "application.id=org.example.Call");
    auto byPortal = parecord(0, "pipewire.access.portal.app_id=org.example.Sandboxed application.id=org.example.Inner");
    auto withoutId = parecord(0, noBinary);
    // A connection pid that is no process of the helper's namespace (/proc
    // has none under it) names nothing: the client goes by its own pid,
    // which is. (Through pipewire-pulse a pulse-protocol client cannot set
    // it at all: the connection is the server's.)
    auto bySandboxPid = parecord(0, "pipewire.sec.pid=4194000 " + noBinary);
    awaitStreams(4);

    WatcherRun watcher = startWatcher();
    const auto first = watcher.nextLine(2s);
    ASSERT_TRUE(first);
    const std::string sandboxLabel = "pid:" + std::to_string(bySandboxPid->pid());
    Strings expected{"org.example.Call", "org.example.Sandboxed", "pid:" + std::to_string(withoutId->pid()),
                     sandboxLabel};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(appsOf(watcher.settledLine(*first, 1500ms)), expected);
}

// On PipeWire every libpulse client reaches the server through
// pipewire-pulse, whose own pid its connection carries: each recorder must
// still be a process of its own, whichever comes first.
TEST_F(WatcherAgainstServer, EveryRecorderIsAProcessOfItsOwnWhenTheHostsComesFirst)
{
    auto host = parecord(0, "application.id=com.corvanet.talvenor.Host");
    awaitStreams(1);
    auto call = parecord(0, "application.id=org.example.Call");
    auto other = parecord(0, "application.id=org.example.Other");
    auto child = parecord(1, "application.id=org.example.Child");
    awaitStreams(4);

    WatcherRun watcher = startWatcher();
    const auto first = watcher.nextLine(2s);
    ASSERT_TRUE(first);
    EXPECT_EQ(watcher.settledLine(*first, 1500ms),
              R"({"apps":["org.example.Call","org.example.Other"],"camera":false,"microphone":true,"type":"calls"})");
}

// A native PipeWire client's connection is its own: its pid is the one the
// connection carries, so a child of the watcher's parent is still left out.
TEST_F(WatcherAgainstServer, NativePipeWireRecordersAreListedByTheirOwnConnection)
{
    if (soundServer.kind() != linux_audio_test::ServerKind::PipeWire) {
        GTEST_SKIP() << "native PipeWire clients need a PipeWire server";
    }
    const std::string program = linux_audio_test::findProgram("pw-record");
    ASSERT_FALSE(program.empty()) << "pw-record (package pipewire-bin) is not installed";
    test_support::TempFolder scratch;
    const auto pwRecord = [&](int depth, const std::string& id) {
        return std::make_unique<LaunchedProgram>(depth, program,
                                                 Strings{"pw-record", "--target", MICROPHONE, "-P",
                                                         "{ application.id = " + id + " }", scratch / (id + ".wav")},
                                                 soundServer.environment());
    };
    auto native = pwRecord(0, "org.example.Native");
    auto child = pwRecord(1, "org.example.NativeChild");
    awaitStreams(2);

    WatcherRun watcher = startWatcher();
    const auto first = watcher.nextLine(2s);
    ASSERT_TRUE(first);
    EXPECT_EQ(appsOf(watcher.settledLine(*first, 1500ms)), Strings{"org.example.Native"});
}

TEST_F(WatcherAgainstServer, RecordersThatAreNoMicrophoneUseOrTheHostsAreNotListed)
{
    auto onMonitor = parecord(0, "application.id=org.example.Monitor", "talvenor_speakers.monitor");
    auto corked = corkedRecorder("application.id=org.example.Corked");
    auto host = parecord(0, "application.id=com.corvanet.talvenor.meeting");
    auto hostWithoutDot = parecord(0, "application.id=com.corvanet.talvenorMeeting");
    auto player = std::make_unique<LaunchedProgram>(0, linux_audio_test::findProgram("pacat"),
                                                    Strings{"pacat", "--playback", "/dev/zero"}, [&] {
                                                        auto environment = soundServer.environment();
                                                        environment["PULSE_PROP"] = "application.id=org.example.Player";
                                                        return environment;
                                                    }());
    auto listed = parecord(0, "application.id=org.example.Xhost.com.corvanet.talvenor");
    awaitStreams(5, 1);

    WatcherRun watcher = startWatcher();
    const auto first = watcher.nextLine(2s);
    ASSERT_TRUE(first);
    EXPECT_EQ(appsOf(watcher.settledLine(*first, 1500ms)), Strings{"org.example.Xhost.com.corvanet.talvenor"});
}

TEST_F(WatcherAgainstServer, DescendantsOfTheParentUpToFifteenGenerationsAreNotListed)
{
    std::vector<std::unique_ptr<LaunchedProgram>> recorders;
    for (int depth : {1, 2, 15, 16, 0}) {
        recorders.push_back(parecord(depth, "application.id=org.example.depth" + std::to_string(depth)));
    }
    awaitStreams(recorders.size());

    WatcherRun watcher = startWatcher();
    const auto first = watcher.nextLine(2s);
    ASSERT_TRUE(first);
    // Depth 0: detached, its ancestry reaches pid 1 first.
    EXPECT_EQ(appsOf(watcher.settledLine(*first, 1500ms)), (Strings{"org.example.depth0", "org.example.depth16"}));
}

TEST_F(WatcherAgainstServer, ExitsWithinASecondOfItsParentPrintingNothingMore)
{
    auto recorder = parecord(0, "application.id=org.example.Call");
    awaitStreams(1);
    test_support::OrphanedWatcher watcher(HELPER, linux_watcher_test::environmentWith(soundServer.environment()),
                                          1500ms);
    auto line = watcher.readLine();
    ASSERT_TRUE(line);
    EXPECT_EQ(appsOf(*line), Strings{"org.example.Call"});
    watcher.waitForParent();
    const auto parentGone = std::chrono::steady_clock::now();
    recorder->stop();  // a change the watcher must no longer print

    test_support::expectQuietExitAfterParent(watcher, parentGone);
}

}  // namespace
