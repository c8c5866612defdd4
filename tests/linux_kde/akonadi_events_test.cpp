// Events from KDE's Akonadi, read by the shipped helper with its KDE
// calendar plugin inside a private Akonadi that Akonadi's own test runner
// starts: the same records as the vdir store gives for the same files (in
// ical-file resources, and on a CalDAV server through KDE's DAV resource),
// the user known by a KDE identity, and a helper whose plugin is missing,
// stale or hands over damaged items hiding nothing else.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/linux_eds/helper_run.h"
#include "tests/linux_kde/akonadi_session.h"
#include "tests/linux_kde/helper_copies.h"
#include "tests/support/caldav_server.h"
#include "tests/support/child_process.h"
#include "tests/support/loader_reports.h"
#include "tests/support/temp_folder.h"

namespace {

using calendar_test::WEEK_END;
using calendar_test::WEEK_START;
using kde_test::HelperRun;

const std::string FIXTURE = std::string(CALENDAR_FIXTURES) + "/store";
// A bus address nobody listens on: the helper reads the vdir store alone.
const std::string NO_BUS = "unix:path=/nonexistent/talvenor-test-bus";

// The fixture week as the vdir store alone gives it.
Message vdirWeek()
{
    test_support::TempFolder home;
    std::filesystem::create_directories(home / "data/calendars");
    std::filesystem::copy(FIXTURE, home / "data/calendars", std::filesystem::copy_options::recursive);
    return eds_test::replyOf(eds_test::runHelper(
        {"events", WEEK_START, WEEK_END},
        {{"HOME", home.path()}, {"XDG_DATA_HOME", home / "data"}, {"DBUS_SESSION_BUS_ADDRESS", NO_BUS}}));
}

// What Akonadi keeps of the fixture week: KDE's calendar library drops
// attendees whose address is not a plain mail address (a web address, one
// without an at sign, one whose at sign is percent-encoded), so those never
// reach the helper.
Message asAkonadiKeepsIt(Message week)
{
    for (auto& event : week["events"]) {
        if (event["id"] != "attendees-20260326@groupware.example.net") continue;
        Message kept = Message::array();
        for (const auto& attendee : event["attendees"]) {
            // Those without a mail address, and the percent-encoded one.
            if (attendee.contains("email") && attendee["email"] != "pending@example.org") kept.push_back(attendee);
        }
        EXPECT_EQ(kept.size(), event["attendees"].size() - 3) << event;
        event["attendees"] = kept;
    }
    return week;
}

// Every helper run of these tests in one Akonadi, as starting one takes
// seconds: the fixture week's two folders as two ical-file resources, the
// user's address as a KDE identity (the vdir store's `owner` file names it).
class AkonadiEvents : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        loaderReports = new test_support::TempFolder;
        lone = new kde_test::HelperCopy(std::nullopt);
        stale = new kde_test::HelperCopy(STALE_PLUGIN);
        fake = new kde_test::HelperCopy(FAKE_PLUGIN);
        const std::vector<std::string> week = {"events", WEEK_START, WEEK_END};
        runs = new std::vector<HelperRun>(kde_test::runInAkonadi(
            {{"Work", kde_test::oneCalendarFile(FIXTURE + "/work")},
             {"personal", kde_test::oneCalendarFile(FIXTURE + "/personal")}},
            {"Me@Example.org"},
            {{TALVENOR_HELPER, {"status"}, {{"LD_DEBUG", "files"}, {"LD_DEBUG_OUTPUT", *loaderReports / "loader"}}},
             {TALVENOR_HELPER, week, {}},
             {lone->executable(), week, {}},
             {stale->executable(), week, {}},
             {fake->executable(), week, {}}}));
    }
    static void TearDownTestSuite()
    {
        delete runs;
        delete fake;
        delete stale;
        delete lone;
        delete loaderReports;
    }

    enum Run { STATUS, EVENTS, LONE, STALE, FAKE };
    const HelperRun& run(Run which) const { return runs->at(which); }

    static inline test_support::TempFolder* loaderReports = nullptr;
    static inline kde_test::HelperCopy* lone = nullptr;
    static inline kde_test::HelperCopy* stale = nullptr;
    static inline kde_test::HelperCopy* fake = nullptr;
    static inline std::vector<HelperRun>* runs = nullptr;
};

// status says granted from the server's bus name alone: it loads nothing,
// so neither Qt nor the plugin.
TEST_F(AkonadiEvents, StatusIsGrantedWithoutLoadingAnything)
{
    EXPECT_EQ(eds_test::replyOf(run(STATUS)), (Message{{"type", "calendar"}, {"access", "granted"}}));
    // The helper itself is linked against the C library: a report without it
    // was never written.
    const auto reported = test_support::loaderReports(loaderReports->path());
    ASSERT_FALSE(reported.atStart.empty()) << "the loader reported nothing";
    EXPECT_EQ(reported.later, std::vector<std::string>());
}

// The fixture week (recurrences with an exclusion and a moved occurrence,
// zones from the file and from the database, all-day and floating times,
// DURATION, every response and kind of participant, an event past the
// window's end) in two ical-file resources gives, field by field, what the
// vdir store gives for the same files; the user is known by the KDE
// identity's address. Nothing reaches standard error, though the test
// runner turns every logging category of Qt and KDE on.
// One difference is Akonadi's own (asAkonadiKeepsIt).
TEST_F(AkonadiEvents, FixtureWeekGivesTheVdirStoresRecords)
{
    const Message expected = asAkonadiKeepsIt(vdirWeek());
    ASSERT_EQ(expected["events"].size(), 9u) << expected;
    const Message reply = eds_test::replyOf(run(EVENTS));
    EXPECT_EQ(reply.size(), 2u);
    eds_test::expectRecords(reply["events"], expected["events"]);
}

// Without its plugin Akonadi is no source the helper can read, so it gives
// no access (and here no other source does); a plugin of another interface
// is there, but adds nothing.
TEST_F(AkonadiEvents, MissingOrStalePluginAddsNothing)
{
    const Message notDetermined = {{"type", "events"}, {"error", "not_determined"}};
    EXPECT_EQ(eds_test::replyOf(run(LONE)), notDetermined);
    const Message empty = {{"type", "events"}, {"events", Message::array()}};
    EXPECT_EQ(eds_test::replyOf(run(STALE)), empty);
}

// Items that do not parse add nothing and hide nothing; an event without a
// UID is known by its item; an occurrence moved into an item of its own
// replaces its series' occurrence; a calendar's owner is the user there as
// the identities are everywhere. No occurrence is listed at a time an item
// that was left out would move: a series whose moved occurrence is in an
// item above the size limit is left out whole, and so is every series of a
// calendar whose end never came.
TEST_F(AkonadiEvents, DamagedItemsHideNothingElse)
{
    const Message events = eds_test::replyOf(run(FAKE))["events"];
    ASSERT_EQ(events.size(), 6u) << events.dump(1);
    const std::vector<std::tuple<std::string, std::string, std::string, std::string>> expected = {
        {"daily@example.org", "Daily", "2026-03-23T02:00:00Z", "Handed over"},
        {"2", "Without a UID", "2026-03-24T01:00:00Z", "Handed over"},
        {"daily@example.org", "Daily, moved", "2026-03-24T05:00:00Z", "Handed over"},
        {"daily@example.org", "Daily", "2026-03-25T02:00:00Z", "Handed over"},
        {"shared@example.org", "Shared", "2026-03-26T00:00:00Z", "Shared"},
        // Of the calendar cut short, only the event no other item can move.
        {"single-cut@example.org", "Single, cut short", "2026-03-27T00:00:00Z", "Cut short"},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& [id, title, start, calendar] = expected[i];
        EXPECT_EQ(events[i]["id"], id) << i;
        EXPECT_EQ(events[i]["title"], title) << i;
        EXPECT_EQ(events[i]["start"], start) << i;
        EXPECT_EQ(events[i]["calendar"], calendar) << i;
    }
    EXPECT_EQ(events[2]["organizer"]["self"], true);
    ASSERT_EQ(events[4]["attendees"].size(), 2u);
    EXPECT_EQ(events[4]["attendees"][0]["self"], true);
    EXPECT_EQ(events[4]["attendees"][1]["self"], true);
}

// A CalDAV calendar on a local server that asks for no password, synced
// by KDE's DAV resource (its password from a stand-in wallet, so nobody is
// asked): the fixture's "Work" files there give the vdir store's records
// of the same files.
TEST(AkonadiCalDav, CalendarOnALocalServerGivesTheVdirStoresRecords)
{
    test_support::TempFolder folder;
    const std::filesystem::path calendar = folder / "caldav/collection-root/me/work";
    std::filesystem::create_directories(calendar);
    std::ofstream(calendar / ".Radicale.props") << R"({"tag": "VCALENDAR", "D:displayname": "Work"})";
    for (const auto& entry : std::filesystem::directory_iterator(FIXTURE + "/work")) {
        if (entry.path().extension() == ".ics") std::filesystem::copy(entry.path(), calendar / entry.path().filename());
    }
    const test_support::CalDavServer server(folder / "caldav");
    ASSERT_TRUE(server.port()) << server.log();

    const auto runs =
        kde_test::runInAkonadi({{"Work", server.url("me/work/"), kde_test::KdeCalendar::Kind::CalDav}},
                               {"Me@Example.org"}, {{TALVENOR_HELPER, {"events", WEEK_START, WEEK_END}, {}}});
    const Message week = asAkonadiKeepsIt(vdirWeek());
    Message expected = Message::array();
    for (const auto& event : week["events"]) {
        if (event["calendar"] == "Work") expected.push_back(event);
    }
    ASSERT_FALSE(expected.empty());
    const HelperRun& run = runs.at(0);
    EXPECT_EQ(run.errors, "");
    eds_test::expectRecords(eds_test::replyOf(run)["events"], expected);
}

}  // namespace
