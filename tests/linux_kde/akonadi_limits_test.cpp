// The KDE calendar source when Akonadi is slow, fails or dies: a private
// Akonadi from Akonadi's own test runner with a long calendar, a calendar
// whose resource went offline before its items' texts were ever read, and a
// short one, beside a calendar folder of the vdir store. What cannot be
// read is skipped; nothing else is hidden, nothing reaches standard error,
// and the answer comes within the time the source may wait.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/linux_eds/helper_run.h"
#include "tests/linux_kde/akonadi_session.h"
#include "tests/support/temp_folder.h"

namespace {

using calendar_test::WEEK_END;
using calendar_test::WEEK_START;
using kde_test::HelperRun;

constexpr int LONG_CALENDAR_EVENTS = 1500;

// Half-hour events from 1 January 2026 on, all before the fixture week, so
// that every answer's week holds the other calendars' events only.
std::string longCalendar()
{
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Talvenor Tests//EN\r\n";
    for (int i = 0; i < LONG_CALENDAR_EVENTS; ++i) {
        char start[32];
        std::snprintf(start, sizeof start, "202601%02dT%02d%02d00Z", 1 + i / 48, i % 48 / 2, i % 2 * 30);
        text += "BEGIN:VEVENT\r\nUID:long-" + std::to_string(i) + "@example.org\r\nDTSTAMP:20260101T000000Z\r\n" +
                "DTSTART:" + start + "\r\nDURATION:PT30M\r\nSUMMARY:Long " + std::to_string(i) +
                "\r\nDESCRIPTION:An event among many\\, to make the calendar long.\r\nEND:VEVENT\r\n";
    }
    return text + "END:VCALENDAR\r\n";
}

std::string calendarOf(const std::string& uid, const std::string& start, const std::string& title)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Talvenor Tests//EN\r\nBEGIN:VEVENT\r\nUID:" + uid +
           "\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:" + start + "\r\nDURATION:PT1H\r\nSUMMARY:" + title +
           "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

std::vector<std::string> titlesOf(const Message& reply)
{
    std::vector<std::string> titles;
    for (const auto& event : reply["events"]) {
        titles.push_back(event["title"].get<std::string>() + " / " + event["calendar"].get<std::string>());
    }
    return titles;
}

class AkonadiLimits : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A calendar folder of the vdir store, copied into the runner's data
        // home, where the helper looks for it.
        vdir = new test_support::TempFolder;
        const std::filesystem::path folder = *vdir / "elsewhere";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "displayname") << "Elsewhere";
        std::ofstream(folder / "event.ics") << calendarOf("elsewhere@example.org", "20260325T090000Z", "In the folder");
        const std::string copyStore =
            "mkdir -p \"$XDG_DATA_HOME/calendars\" && cp -r '" + folder.string() + "' \"$XDG_DATA_HOME/calendars/\"";

        const std::vector<std::string> week = {"events", WEEK_START, WEEK_END};
        runs = new std::vector<HelperRun>(kde_test::runInAkonadi(
            // Read in title order; the long calendar last, so that only the
            // slow reader's answer depends on how fast it goes.
            {{"Very long calendar", longCalendar()},
             {"Offline", calendarOf("offline@example.org", "20260324T090000Z", "Never read"),
              kde_test::KdeCalendar::Kind::Folder},
             {"Kept", calendarOf("kept@example.org", "20260326T090000Z", "After the offline calendar")}},
            {},
            {
                {TALVENOR_HELPER, week, {}, copyStore + " && offline \"$1\"", ""},
                // Five milliseconds an item: the long calendar cannot be
                // taken in within two seconds. After the folder resource
                // went offline, so that no calendar's items were read
                // before.
                {SLOW_READER, {PLUGIN, "2000", "5"}, {}, "", ""},
                // The server stops before the helper starts, and dies two
                // seconds later, with the helper's questions unanswered.
                // Last: Akonadi's control process starts a new server after
                // a while, and a run after this one would race it.
                {TALVENOR_HELPER, week, {}, "kill -STOP \"$SERVER\"", "sleep 2; kill -KILL \"$SERVER\""},
            },
            false));
    }
    static void TearDownTestSuite()
    {
        delete runs;
        delete vdir;
    }

    enum Run { OFFLINE, SLOW, KILLED };
    const HelperRun& run(Run which) const { return runs->at(which); }

    static inline test_support::TempFolder* vdir = nullptr;
    static inline std::vector<HelperRun>* runs = nullptr;
};

// A reader slower than the server (a busy machine) still gets the plugin
// back soon after its time is up, with what it took in by then.
TEST_F(AkonadiLimits, ReturnsWhenTheTimeIsUpThoughItemsKeepComing)
{
    const HelperRun& slow = run(SLOW);
    ASSERT_EQ(slow.errors, "");
    const Message reply = eds_test::replyOf(slow);
    // The folder resource names its calendar itself.
    EXPECT_EQ(reply["calendars"], Message::array({"Calendar Folder", "Kept", "Very long calendar"}));
    // The time limit cut the long calendar short, which is what this test is
    // about.
    EXPECT_GT(reply["items"].get<int>(), 0);
    EXPECT_LT(reply["items"].get<int>(), LONG_CALENDAR_EVENTS);
    // Two seconds and a generous margin for a busy or sanitized build.
    EXPECT_LT(reply["elapsed"].get<int>(), 2000 + 3000) << reply;
}

// A calendar whose items' texts the server cannot get (its resource is
// offline) adds nothing; the calendar after it and the vdir store's are
// still listed.
TEST_F(AkonadiLimits, CalendarThatFailsToFetchHidesNothingElse)
{
    const HelperRun& offline = run(OFFLINE);
    EXPECT_EQ(offline.status.code, 0);
    EXPECT_EQ(offline.errors, "");
    EXPECT_EQ(titlesOf(eds_test::replyOf(offline)),
              (std::vector<std::string>{"In the folder / Elsewhere", "After the offline calendar / Kept"}));
}

// A server that dies in the middle of an answer: the helper still answers
// one line, within the time it may wait, with the vdir store's calendar
// (and whatever Akonadi had sent), says nothing on standard error and ends
// normally.
TEST_F(AkonadiLimits, ServerDyingMidQueryHidesNothingElse)
{
    const HelperRun& killed = run(KILLED);
    EXPECT_TRUE(killed.status.exited);
    EXPECT_EQ(killed.status.code, 0);
    EXPECT_EQ(killed.errors, "");
    const auto titles = titlesOf(eds_test::replyOf(killed));
    EXPECT_NE(std::find(titles.begin(), titles.end(), "In the folder / Elsewhere"), titles.end())
        << testing::PrintToString(titles);
    EXPECT_EQ(std::find(titles.begin(), titles.end(), "Never read / Calendar Folder"), titles.end());
    EXPECT_LT(killed.elapsed, std::chrono::seconds(10 + 8));
}

}  // namespace
