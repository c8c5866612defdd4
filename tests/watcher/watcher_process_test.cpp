// Watcher mode as the host sees it: the test-only helper build on a scripted
// simulated platform, its standard output a real pipe.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/orphaned_watcher.h"
#include "tests/support/temp_folder.h"

using namespace std::chrono_literals;
using test_support::ChildProcess;
using test_support::TempFolder;
using Json = nlohmann::json;

namespace {

const std::string HELPER = TALVENOR_HELPER_SIM;
const std::string QUIET = R"({"apps":[],"camera":false,"microphone":false,"type":"calls"})";

std::map<std::string, std::string> scenarioEnvironment(const TempFolder& folder, const Json& scenario)
{
    std::ofstream(folder / "scenario.json") << scenario.dump();
    return {{"TALVENOR_SIM_SCENARIO", folder / "scenario.json"}};
}

TEST(WatcherProcess, PrintsAtOnceThenOnlyChanges)
{
    TempFolder folder;
    const Json call = {{"id", 300}, {"pid", 4242}, {"bundleID", "org.example/Call"}, {"runningInput", true}};
    Json scenario = {{"timeline",
                      {{{"afterMs", 1500}, {"processes", {call}}, {"cameras", {{{"id", 400}, {"running", true}}}}},
                       {{"afterMs", 3500}, {"processes", Json::array()}, {"cameras", Json::array()}}}}};
    ChildProcess watcher(HELPER, {HELPER, "--watch-calls", "ignored"}, scenarioEnvironment(folder, scenario), true);
    EXPECT_EQ(watcher.readLine(900ms), QUIET);
    EXPECT_EQ(watcher.readLine(1300ms), std::nullopt) << "nothing changed on the second tick";
    EXPECT_EQ(watcher.readLine(1500ms),
              R"({"apps":["org.example\/Call"],"camera":true,"microphone":true,"type":"calls"})");
    EXPECT_EQ(watcher.readLine(2500ms), QUIET);
}

TEST(WatcherProcess, ExitsWithinASecondOfItsParent)
{
    test_support::OrphanedWatcher watcher(HELPER, {}, 1500ms);
    EXPECT_EQ(watcher.readLine(), QUIET);
    watcher.waitForParent();
    const auto parentGone = std::chrono::steady_clock::now();
    test_support::expectQuietExitAfterParent(watcher, parentGone);
}

TEST(WatcherProcess, ExitsWithinASecondOfItsParentWhileItsOutputIsBlocked)
{
    // The pipe is full and nobody reads it: the first line cannot be written.
    test_support::OrphanedWatcher watcher(HELPER, {}, 1500ms, test_support::OutputPipe::Full);
    watcher.waitForParent();
    const auto parentGone = std::chrono::steady_clock::now();
    auto status = watcher.waitForExit(3s);
    ASSERT_TRUE(status) << "the watcher outlived its parent";
    EXPECT_LT(std::chrono::steady_clock::now() - parentGone, 2500ms);
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 0);
    watcher.readFiller();
    EXPECT_EQ(watcher.readLine(), std::nullopt) << "no part of the blocked line was written";
}

TEST(WatcherProcess, ALineHeldUpByAFullPipeArrivesWholeOnceRead)
{
    test_support::OrphanedWatcher watcher(HELPER, {}, 1500ms, test_support::OutputPipe::Full);
    std::this_thread::sleep_for(300ms);  // the first tick finds the pipe full
    watcher.readFiller();
    EXPECT_EQ(watcher.readLine(), QUIET);
    watcher.waitForParent();
    test_support::expectQuietExitAfterParent(watcher, std::chrono::steady_clock::now());
}

TEST(WatcherProcess, ABrokenPipeEndsItBySignal)
{
    TempFolder folder;
    Json scenario = {{"timeline", {{{"afterMs", 1200}, {"cameras", {{{"id", 400}, {"running", true}}}}}}}};
    ChildProcess watcher(HELPER, {HELPER, "--watch-calls"}, scenarioEnvironment(folder, scenario), true);
    ASSERT_EQ(watcher.readLine(900ms), QUIET);
    watcher.closeOutput();
    auto status = watcher.wait(4s);
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->exited);
    EXPECT_EQ(status->code, SIGPIPE);
}

}  // namespace
