// The shipped helper in watcher mode against a private sound server for the
// soak's length, while recorders (detached ones, which it lists, and
// descendants of its parent, which it must not) start and stop every tenth
// of a second, each living from a tenth of a second to three seconds, some
// of them corked, and short-lived processes come and go around them.
//
// Checked on every line: one "calls" Message in its sorted compact form,
// apps sorted and without repeats, only the detached recorders' ids, the
// microphone flag matching, and never the same as the line before. At the
// end, with every recorder gone, the quiet line; resident memory flat after
// warm-up.

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <random>
#include <set>
#include <thread>

#include "tests/linux_audio/sound_server.h"
#include "tests/linux_watcher/launched_program.h"
#include "tests/linux_watcher/watcher_run.h"
#include "tests/soak/soak.h"
#include "tests/support/escaped_slashes.h"

namespace {

using namespace std::chrono_literals;
using linux_watcher_test::LaunchedProgram;
using linux_watcher_test::QUIET;
using soak_test::Clock;
using soak_test::report;
using test_support::withSlashesEscaped;

const std::string MICROPHONE = "talvenor_microphone";
constexpr int LISTED_IDS = 6;

// Why a line is not a valid calls line, or "" when it is.
std::string problemWith(const std::string& line)
{
    const auto message = nlohmann::json::parse(line, nullptr, false);
    if (!message.is_object() || message.size() != 4 || !message.contains("apps") || !message.contains("camera") ||
        !message.contains("microphone") || message.value("type", "") != "calls") {
        return "not a calls Message";
    }
    if (withSlashesEscaped(message.dump()) != line) return "not in its sorted compact form";
    if (!message["apps"].is_array() || !message["camera"].is_boolean() || !message["microphone"].is_boolean()) {
        return "a value of the wrong type";
    }
    const auto& apps = message["apps"];
    if (message["microphone"].get<bool>() == apps.empty()) return "the microphone flag does not match apps";
    std::string previous;
    for (std::size_t i = 0; i < apps.size(); ++i) {
        if (!apps[i].is_string()) return "an app that is not a string";
        const std::string app = apps[i];
        if (i > 0 && !(previous < app)) return "apps not sorted or repeated";
        if (app.rfind("org.soak.listed.", 0) != 0) return "an app that should not be listed: " + app;
        previous = app;
    }
    return "";
}

// Recorders and short-lived processes, started and stopped from one thread.
class Churn {
public:
    Churn(const linux_audio_test::SoundServer& server) : soundServer(server) {}

    void step()
    {
        const auto now = Clock::now();
        while (!recorderProcesses.empty() && (recorderProcesses.front().until <= now || recorderProcesses.size() > 8)) {
            recorderProcesses.pop_front();  // killed with its process group, and waited for
        }
        for (int i = 0; i < 4; ++i) {
            test_support::ChildProcess brief("/bin/true", {"true"});
            brief.wait(5s);
            ++briefProcesses;
        }
        const int choice = int(randomness() % 8);
        // Detached recorders are listed; a child of this process (the
        // watcher's parent) never is.
        const bool descendant = choice == 7;
        const bool corked = choice == 6;
        auto environment = soundServer.environment();
        environment["PULSE_PROP"] =
            "application.id=" + (descendant ? std::string("org.soak.descendant")
                                            : "org.soak.listed." + std::to_string(randomness() % LISTED_IDS));
        std::vector<std::string> args = {"recorder", MICROPHONE, "1"};
        if (corked) args.push_back("corked");
        recorderProcesses.push_back(
            {std::make_unique<LaunchedProgram>(descendant ? 1 : 0, TALVENOR_TEST_RECORDER, args, environment),
             now + std::chrono::milliseconds(100 + randomness() % 2900)});
        ++recordersStarted;
    }
    void stopAll() { recorderProcesses.clear(); }

    long recordersStarted = 0;
    long briefProcesses = 0;

private:
    struct Running {
        std::unique_ptr<LaunchedProgram> program;
        Clock::time_point until;
    };
    const linux_audio_test::SoundServer& soundServer;
    std::deque<Running> recorderProcesses;
    std::mt19937 randomness{20261216};
};

TEST(WatcherSoak, LinesStayValidAndChangeOnlyWhileRecordersComeAndGo)
{
    TALVENOR_SOAK_LENGTH(length);
    linux_audio_test::SoundServer server;
    TALVENOR_REQUIRE_SOUND_SERVER(server);
    linux_watcher_test::WatcherRun watcher(TALVENOR_HELPER, server.environment());
    ASSERT_EQ(watcher.nextLine(3s), QUIET);

    const auto start = Clock::now();
    const auto end = start + length;
    std::atomic<bool> churning{true};
    Churn churn(server);
    std::thread churner([&] {
        while (churning) {
            churn.step();
            std::this_thread::sleep_for(100ms);
        }
        churn.stopAll();
    });

    soak_test::MemoryTrace memory(watcher.process().pid(), soak_test::warmUpOf(length));
    std::string previous = QUIET;
    long lines = 1, invalid = 0, repeated = 0;
    std::set<std::string> seenApps;
    while (Clock::now() < end) {
        memory.sample();
        const auto line = watcher.nextLine(500ms);
        if (!line) continue;
        ++lines;
        const std::string problem = problemWith(*line);
        if (!problem.empty()) {
            if (++invalid <= 5) ADD_FAILURE() << problem << ": " << *line;
            continue;
        }
        if (*line == previous && ++repeated <= 5) ADD_FAILURE() << "printed again without a change: " << *line;
        const auto message = nlohmann::json::parse(*line);
        for (const auto& app : message["apps"]) seenApps.insert(app.get<std::string>());
        previous = *line;
    }
    churning = false;
    churner.join();
    ASSERT_FALSE(watcher.process().wait(0ms)) << "the watcher ended during the soak";

    // Every recorder gone: the quiet line within a few ticks.
    const std::string settled = watcher.settledLine(previous, 4s);
    EXPECT_EQ(settled, QUIET);
    EXPECT_EQ(problemWith(settled), "");
    EXPECT_EQ(seenApps.size(), std::size_t(LISTED_IDS)) << "some recorders were never seen";
    EXPECT_LE(memory.growth(), soak_test::FLAT_MEMORY_SLACK_KIB)
        << "resident memory " << memory.afterWarmUp() << " KiB after warm-up, " << memory.atEnd() << " KiB at the end";
    const auto slope = memory.growthPerMinute();
    ASSERT_TRUE(slope) << "fewer than two memory samples after warm-up: " << memory.afterWarmUpText();
    EXPECT_LE(*slope, soak_test::STEADY_GROWTH_LIMIT_KIB_PER_MINUTE)
        << "resident memory grows steadily; KiB@seconds after warm-up: " << memory.afterWarmUpText();

    report("seconds", std::to_string(std::chrono::duration<double>(Clock::now() - start).count()));
    report("lines", std::to_string(lines));
    report("recorders_started", std::to_string(churn.recordersStarted));
    report("short_lived_processes", std::to_string(churn.briefProcesses));
    report("rss_kib_start_warm_end", std::to_string(memory.atStart()) + " " + std::to_string(memory.afterWarmUp()) +
                                         " " + std::to_string(memory.atEnd()));
    report("rss_growth_kib_per_minute", std::to_string(*slope));
}

}  // namespace
