// The answer's one deadline when sources hang on purpose: a private Akonadi
// from Akonadi's own test runner, the desktop's calendar service started on
// the runner's bus, a Thunderbird profile and a calendar folder of the vdir
// store, each holding one event of the fixture week. Each row stops some of
// them (SIGSTOP of the calendar service's factory, of Akonadi's server, a
// writer holding Thunderbird's database locked) before the helper starts:
// the helper still answers within the deadline, with the events of every
// source that was not stopped.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/linux_eds/helper_run.h"
#include "tests/linux_kde/akonadi_session.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using calendar_test::WEEK_END;
using calendar_test::WEEK_START;
using kde_test::HelperRun;

// The answer's deadline counts from the helper's start; the margin is for
// starting the helper and writing its line on a busy machine.
constexpr std::chrono::seconds ANSWER_DEADLINE{10};
constexpr std::chrono::seconds MARGIN{4};
#if defined(TALVENOR_THREAD_SANITIZED) || defined(TALVENOR_ADDRESS_SANITIZED)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

const std::string IN_THE_SERVICE = "In the service / Personal";
const std::string IN_AKONADI = "In Akonadi / Akonadi calendar";
const std::string IN_THE_FOLDER = "In the folder / Folder";
const std::string THUNDERBIRD_CALENDAR = "Work";

std::string calendarOf(const std::string& uid, const std::string& start, const std::string& title)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Talvenor Tests//EN\r\nBEGIN:VEVENT\r\nUID:" + uid +
           "\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:" + start + "\r\nDURATION:PT1H\r\nSUMMARY:" + title +
           "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

std::string shellQuoted(const std::string& text) { return "'" + text + "'"; }

struct Row {
    const char* name;
    bool serviceStopped;
    bool akonadiStopped;
    bool thunderbirdLocked;
};

const Row ROWS[] = {
    {"nothing", false, false, false},
    {"the calendar service", true, false, false},
    {"Akonadi", false, true, false},
    {"Thunderbird's database", false, false, true},
    {"the calendar service and Akonadi, and Thunderbird's database", true, true, true},
};

// Shell commands that put the sources in the row's state: every stopped
// process continued first, the stopped ones stopped again.
std::string stateOf(const Row& row)
{
    std::string commands = "kill -CONT \"$FACTORY\" \"$SERVER\"\n";
    if (row.serviceStopped) commands += "kill -STOP \"$FACTORY\"\n";
    if (row.akonadiStopped) commands += "kill -STOP \"$SERVER\"\n";
    if (row.thunderbirdLocked) {
        // A writer that holds the database for longer than the answer
        // takes, outside the script's own jobs; it has the lock once it
        // printed its count.
        commands +=
            "rm -f \"$SCRATCH/locked\"\n"
            "( ( printf 'PRAGMA locking_mode=EXCLUSIVE;\\nBEGIN EXCLUSIVE;\\nSELECT count(*) FROM cal_events;\\n'; "
            "sleep 15; printf 'COMMIT;\\n' ) | sqlite3 \"$DATABASE\" >\"$SCRATCH/locked\" 2>&1 & )\n"
            "for i in $(seq 100); do [ -s \"$SCRATCH/locked\" ] && break; sleep 0.1; done\n";
    }
    return commands;
}

std::vector<std::string> titlesOf(const Message& reply)
{
    std::vector<std::string> titles;
    for (const auto& event : reply["events"]) {
        titles.push_back(event["title"].get<std::string>() + " / " + event["calendar"].get<std::string>());
    }
    return titles;
}

bool hasCalendar(const Message& reply, const std::string& calendar)
{
    return std::any_of(reply["events"].begin(), reply["events"].end(),
                       [&calendar](const Message& event) { return event["calendar"] == calendar; });
}

class HungSources : public testing::TestWithParam<std::size_t> {
protected:
    static void SetUpTestSuite()
    {
        scratch = new test_support::TempFolder;
        const fs::path root = scratch->path();
        const fs::path folder = root / "store" / "folder";
        fs::create_directories(folder);
        std::ofstream(folder / "displayname") << "Folder";
        std::ofstream(folder / "event.ics") << calendarOf("folder@example.org", "20260325T090000Z", "In the folder");
        std::ofstream(root / "service.ics") << calendarOf("service@example.org", "20260325T100000Z", "In the service");
        fs::copy(fs::path(THUNDERBIRD_FIXTURES) / "home", root / "home", fs::copy_options::recursive);
        std::string database;
        for (const auto& profile : fs::directory_iterator(root / "home/.thunderbird")) {
            if (fs::exists(profile.path() / "calendar-data/local.sqlite")) {
                database = profile.path() / "calendar-data/local.sqlite";
            }
        }
        ASSERT_FALSE(database.empty());

        // The calendar service on the runner's bus, its local calendar
        // holding one event; its processes are not the script's jobs, so
        // that waiting for a row's jobs does not wait for them.
        const std::string setUp =
            "SCRATCH=" + shellQuoted(root.string()) + "; DATABASE=" + shellQuoted(database) +
            "\n"
            "mkdir -p \"$XDG_DATA_HOME/calendars\" \"$XDG_DATA_HOME/evolution/calendar/system\"\n"
            "cp -r \"$SCRATCH/store/folder\" \"$XDG_DATA_HOME/calendars/\"\n"
            "cp \"$SCRATCH/service.ics\" \"$XDG_DATA_HOME/evolution/calendar/system/calendar.ics\"\n"
            "( /usr/libexec/evolution-source-registry >/dev/null 2>&1 & echo $! >\"$SCRATCH/registry\" )\n"
            "( /usr/libexec/evolution-calendar-factory >/dev/null 2>&1 & echo $! >\"$SCRATCH/factory\" )\n"
            "FACTORY=$(cat \"$SCRATCH/factory\")\n"
            "for name in Sources5 Calendar8; do for i in $(seq 200); do\n"
            "  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
            "org.freedesktop.DBus.NameHasOwner string:org.gnome.evolution.dataserver.$name | grep -q true && break\n"
            "  sleep 0.1; done; done\n";

        const std::vector<std::string> week = {"events", WEEK_START, WEEK_END};
        const std::map<std::string, std::string> environment = {{"HOME", (root / "home").string()}};
        std::vector<kde_test::HelperCommand> commands;
        for (std::size_t i = 0; i < std::size(ROWS); ++i) {
            commands.push_back({TALVENOR_HELPER, week, environment, (i == 0 ? setUp : "") + stateOf(ROWS[i]), ""});
        }
        // Everything continued, so that the runner and the service end.
        commands.push_back({TALVENOR_HELPER,
                            {"status"},
                            environment,
                            "kill -CONT \"$FACTORY\" \"$SERVER\"; kill \"$FACTORY\" $(cat \"$SCRATCH/registry\")",
                            ""});
        runs = new std::vector<HelperRun>(kde_test::runInAkonadi(
            {{"Akonadi calendar", calendarOf("kde@example.org", "20260326T090000Z", "In Akonadi")}}, {}, commands));
    }
    static void TearDownTestSuite()
    {
        delete runs;
        delete scratch;
    }

    static inline test_support::TempFolder* scratch = nullptr;
    static inline std::vector<HelperRun>* runs = nullptr;
};

TEST_P(HungSources, AnswerComesByTheDeadlineWithTheOtherSourcesEvents)
{
    ASSERT_NE(runs, nullptr);
    const Row& row = ROWS[GetParam()];
    const HelperRun& run = runs->at(GetParam());
    EXPECT_TRUE(run.status.exited);
    EXPECT_EQ(run.status.code, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_LT(run.elapsed, ANSWER_DEADLINE + MARGIN) << run.elapsed.count() << " ms";
    const Message reply = eds_test::replyOf(run);
    const auto titles = titlesOf(reply);
    const auto listed = [&titles](const std::string& title) {
        return std::find(titles.begin(), titles.end(), title) != titles.end();
    };
    EXPECT_TRUE(listed(IN_THE_FOLDER)) << testing::PrintToString(titles);
    // A stopped source is never listed. A healthy one is, except in a
    // sanitizer build, where the client libraries run several times slower
    // and a healthy source may itself miss the deadline (the calendar
    // service did, under AddressSanitizer, in the rows right after it had
    // been stopped and continued).
    if (row.serviceStopped || !SANITIZED) {
        EXPECT_EQ(listed(IN_THE_SERVICE), !row.serviceStopped) << testing::PrintToString(titles);
    }
    if (row.akonadiStopped || !SANITIZED) {
        EXPECT_EQ(listed(IN_AKONADI), !row.akonadiStopped) << testing::PrintToString(titles);
    }
    // A locked database may still be read where no writer's journal is
    // needed; unlocked, it is always read.
    if (!row.thunderbirdLocked) {
        EXPECT_TRUE(hasCalendar(reply, THUNDERBIRD_CALENDAR)) << testing::PrintToString(titles);
    }
}

INSTANTIATE_TEST_SUITE_P(Stopped, HungSources, testing::Range<std::size_t>(0, std::size(ROWS)),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             std::string name = ROWS[info.param].name;
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                             return name;
                         });

}  // namespace
