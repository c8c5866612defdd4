// Watcher mode as the host sees it: the test-only helper build on a scripted
// simulated platform, its standard output a real pipe.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/support/child_process.h"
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
    // As subreaper, this test inherits the watcher when its parent ends.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int output[2];
    ASSERT_EQ(::pipe(output), 0);
    const pid_t parent = ::fork();
    if (parent == 0) {
        const pid_t watcher = ::fork();
        if (watcher == 0) {
            ::dup2(output[1], STDOUT_FILENO);
            ::execl(HELPER.c_str(), HELPER.c_str(), "--watch-calls", nullptr);
            ::_exit(127);
        }
        char pid[32];
        const int length = std::snprintf(pid, sizeof pid, "%d\n", watcher);
        if (::write(output[1], pid, static_cast<std::size_t>(length)) != length) ::_exit(1);
        ::usleep(1500 * 1000);
        ::_exit(0);
    }
    ::close(output[1]);
    FILE* lines = ::fdopen(output[0], "r");
    char line[256];
    ASSERT_TRUE(std::fgets(line, sizeof line, lines));
    const pid_t watcher = std::atoi(line);
    ASSERT_TRUE(std::fgets(line, sizeof line, lines));
    EXPECT_EQ(std::string(line), QUIET + "\n");
    int status = 0;
    ASSERT_EQ(::waitpid(parent, &status, 0), parent);
    const auto parentGone = std::chrono::steady_clock::now();

    pid_t ended = 0;
    while (std::chrono::steady_clock::now() - parentGone < 3s) {
        ended = ::waitpid(watcher, &status, WNOHANG);
        if (ended == watcher) break;
        std::this_thread::sleep_for(10ms);
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    ASSERT_EQ(ended, watcher) << "the watcher outlived its parent";
    EXPECT_LT(std::chrono::steady_clock::now() - parentGone, 2500ms);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(std::fgets(line, sizeof line, lines), nullptr) << "nothing more was printed";
    std::fclose(lines);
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
