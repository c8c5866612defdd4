// Events from the desktop's calendar service, read by the shipped helper:
// the same records as from the vdir store, one list with it, only enabled
// calendars, and calendars that cannot be opened hide nothing else.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/linux_eds/calendar_sources.h"
#include "tests/linux_eds/desktop_session.h"
#include "tests/linux_eds/helper_run.h"
#include "tests/linux_eds/web_server.h"
#include "tests/support/caldav_server.h"
#include "tests/support/child_process.h"
#include "tests/support/prerequisite.h"

namespace {

using namespace eds_test;

const std::string FIXTURE = std::string(CALENDAR_FIXTURES) + "/store";
// A bus address nobody listens on: the helper reads the vdir store alone.
const std::string NO_BUS = "unix:path=/nonexistent/talvenor-test-bus";

// The VEVENTs of several calendar files as one calendar, as a subscription
// serves them.
std::string oneCalendar(const std::vector<std::string>& files)
{
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Talvenor Tests//Subscription//EN\r\n";
    for (const auto& file : files) {
        for (auto begin = file.find("BEGIN:VEVENT"); begin != std::string::npos;
             begin = file.find("BEGIN:VEVENT", begin + 1)) {
            const auto end = file.find("END:VEVENT", begin);
            text += file.substr(begin, end - begin) + "END:VEVENT\r\n";
        }
    }
    return text + "END:VCALENDAR\r\n";
}

void copyCalendar(const std::string& name, const std::string& store)
{
    std::filesystem::create_directories(store);
    std::filesystem::copy(FIXTURE + "/" + name, store + "/" + name, std::filesystem::copy_options::recursive);
}

// The fixture week as the vdir store alone gives it.
Message vdirWeek(const DesktopSession& session)
{
    copyCalendar("work", session.vdirStore());
    copyCalendar("personal", session.vdirStore());
    auto environment = session.environment();
    environment["DBUS_SESSION_BUS_ADDRESS"] = NO_BUS;
    const auto reply = replyOf(runHelper({"events", WEEK_START, WEEK_END}, environment));
    std::filesystem::remove_all(session.vdirStore());
    return reply;
}

std::vector<std::string> titlesOf(const Message& events)
{
    std::vector<std::string> titles;
    for (const auto& event : events) {
        titles.push_back(event["calendar"].get<std::string>() + "/" + event["title"].get<std::string>());
    }
    return titles;
}

std::string oneEvent(const std::string& uid, const std::string& title, const std::string& start)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Talvenor Tests//One//EN\r\nBEGIN:VEVENT\r\nUID:" + uid +
           "\r\nDTSTAMP:20260301T000000Z\r\nDTSTART:" + start + "\r\nDURATION:PT30M\r\nSUMMARY:" + title +
           "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// The fixture week (recurrences with an exclusion and a moved occurrence,
// zones from the file and from the database, all-day and floating times,
// DURATION, every response and kind of participant, the user by a mail
// identity, an event past the window's end) imported into two local
// calendars of the service gives, field by field, what the vdir store
// gives for the same files.
TEST(ServiceEvents, FixtureWeekGivesTheVdirStoresRecords)
{
    DesktopSession session;
    const Message expected = vdirWeek(session);
    ASSERT_EQ(expected["events"].size(), 9u) << expected;

    Registry registry(session);
    registry.addIdentity("Me@Example.org");
    const auto work = registry.addCalendar({.displayName = "Work"});
    const auto personal = registry.addCalendar({.displayName = "personal"});
    for (const auto& text : calendarFiles(FIXTURE + "/work")) registry.importEvents(work, text);
    for (const auto& text : calendarFiles(FIXTURE + "/personal")) registry.importEvents(personal, text);

    const auto reply = replyOf(runHelper({"events", WEEK_START, WEEK_END}, session.environment()));
    EXPECT_EQ(reply.size(), 2u);
    expectRecords(reply["events"], expected["events"]);
}

// Half the week in a subscription the service fetched from a web server,
// half in the vdir store: one list in start order, the same records as the
// whole week from the vdir store. An event starting together with one of
// the service's comes after it.
TEST(ServiceEvents, WeekSplitWithTheVdirStoreIsOneOrderedList)
{
    DesktopSession session;
    Message expected = vdirWeek(session);

    WebServer server(oneCalendar(calendarFiles(FIXTURE + "/personal")));
    Registry registry(session);
    const auto personal = registry.addCalendar(
        {.displayName = "personal", .backend = "webcal", .parent = "webcal-stub", .uri = server.url("/personal.ics")});
    registry.waitForComponents(personal, 2);

    copyCalendar("work", session.vdirStore());
    std::ofstream(session.vdirStore() + "/work/tie.ics")
        << oneEvent("tie@example.org", "Same start as the day off", "20260325T150000Z");

    const auto reply = replyOf(runHelper({"events", WEEK_START, WEEK_END}, session.environment()));
    auto& events = expected["events"];
    std::size_t dayOff = 0;
    while (dayOff < events.size() && events[dayOff]["id"] != "holiday-0326@phone.example") ++dayOff;
    ASSERT_LT(dayOff, events.size());
    events.insert(events.begin() + static_cast<long>(dayOff) + 1, Message{{"id", "tie@example.org"},
                                                                          {"title", "Same start as the day off"},
                                                                          {"start", "2026-03-25T15:00:00Z"},
                                                                          {"end", "2026-03-25T15:30:00Z"},
                                                                          {"all_day", false},
                                                                          {"calendar", "Work"},
                                                                          {"conference", false},
                                                                          {"attendees", Message::array()}});
    expectRecords(reply["events"], events);
}

// Occurrences of recurring events that began before the window and still
// run into it are listed, as the vdir store lists them: a nightly event,
// and one in a zone whose clocks changed in between.
TEST(ServiceEvents, OccurrencesRunningIntoTheWindowAreListed)
{
    DesktopSession session;
    const std::string text =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Talvenor Tests//Nightly//EN\r\n"
        "BEGIN:VEVENT\r\nUID:nightly@example.org\r\nDTSTAMP:20260301T000000Z\r\nDTSTART:20260301T220000Z\r\n"
        "DTEND:20260302T020000Z\r\nRRULE:FREQ=DAILY\r\nSUMMARY:Nightly\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:late-call@example.org\r\nDTSTAMP:20260301T000000Z\r\n"
        "DTSTART;TZID=America/Los_Angeles:20260216T151500\r\nDTEND;TZID=America/Los_Angeles:20260216T171500\r\n"
        "RRULE:FREQ=DAILY;INTERVAL=2\r\nSUMMARY:Late call\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    std::filesystem::create_directories(session.vdirStore() + "/night");
    std::ofstream(session.vdirStore() + "/night/night.ics") << text;
    auto vdirOnly = session.environment();
    vdirOnly["DBUS_SESSION_BUS_ADDRESS"] = NO_BUS;
    const auto expected = replyOf(runHelper({"events", WEEK_START, WEEK_END}, vdirOnly))["events"];
    ASSERT_GE(expected.size(), 2u);
    EXPECT_EQ(expected[0]["start"], "2026-03-22T22:00:00Z");
    EXPECT_EQ(expected[1]["start"], "2026-03-22T22:15:00Z");
    std::filesystem::remove_all(session.vdirStore());

    Registry registry(session);
    registry.importEvents(registry.addCalendar({.displayName = "night"}), text);
    const auto reply = replyOf(runHelper({"events", WEEK_START, WEEK_END}, session.environment()));
    expectRecords(reply["events"], expected);
}

// Only enabled calendars whose collection is enabled too are listed, in
// display-name order for equal starts; a calendar whose backend cannot be
// opened, and a subscription whose server is gone, hide nothing else.
TEST(ServiceEvents, OnlyEnabledCalendarsAndNoneHidesAnother)
{
    DesktopSession session;
    Registry registry(session);
    const std::string start = "20260324T090000Z";
    const auto add = [&](SourceOptions options) {
        const auto uid = registry.addCalendar(options);
        if (options.backend == "local") registry.importEvents(uid, oneEvent(uid, options.displayName, start));
        return uid;
    };
    const auto account = registry.addCollection("Account", true);
    const auto offAccount = registry.addCollection("Switched-off account", false);
    add({.displayName = "b listed"});
    add({.displayName = "a listed too"});
    add({.displayName = "c in an account", .parent = account});
    const auto off = add({.displayName = "disabled"});
    registry.setEnabled(off, false);
    add({.displayName = "in a disabled account", .parent = offAccount});
    add({.displayName = "0 broken backend", .backend = "no-such-backend"});
    add({.displayName = "1 server gone",
         .backend = "webcal",
         .parent = "webcal-stub",
         .uri = "http://127.0.0.1:9/gone.ics"});

    const auto reply = replyOf(runHelper({"events", WEEK_START, WEEK_END}, session.environment()));
    EXPECT_EQ(titlesOf(reply["events"]), (std::vector<std::string>{"a listed too/a listed too", "b listed/b listed",
                                                                   "c in an account/c in an account"}));
}

// A CalDAV calendar on a local server that asks for no password: the
// service syncs it, and the helper lists what the service holds beside the
// vdir store's calendar, the same records as the vdir store gives for the
// same files.
TEST(ServiceEvents, CalDavCalendarOnALocalServer)
{
    TALVENOR_REQUIRE_PREREQUISITE(test_support::CalDavServer::installed(), "no CalDAV server (package radicale)");
    DesktopSession session;
    const Message expected = vdirWeek(session);

    // The server's own storage: one calendar holding the fixture's "Work" files.
    const std::string calendar = session.root() + "/caldav/collection-root/me/work";
    std::filesystem::create_directories(calendar);
    std::ofstream(calendar + "/.Radicale.props") << R"({"tag": "VCALENDAR", "D:displayname": "Work"})";
    std::size_t events = 0;
    for (const auto& entry : std::filesystem::directory_iterator(FIXTURE + "/work")) {
        if (entry.path().extension() != ".ics") continue;
        std::filesystem::copy(entry.path(), calendar + "/" + entry.path().filename().string());
        ++events;
    }
    const test_support::CalDavServer server(session.root() + "/caldav");
    ASSERT_TRUE(server.port()) << server.log();

    Registry registry(session);
    registry.addIdentity("Me@Example.org");
    const auto work = registry.addCalendar(
        {.displayName = "Work", .backend = "caldav", .parent = "caldav-stub", .uri = server.url("me/work/")});
    registry.waitForComponents(work, events);
    std::filesystem::create_directories(session.vdirStore());
    std::filesystem::copy(FIXTURE + "/personal", session.vdirStore() + "/personal");

    const auto reply = replyOf(runHelper({"events", WEEK_START, WEEK_END}, session.environment()));
    expectRecords(reply["events"], expected["events"]);
}

}  // namespace
