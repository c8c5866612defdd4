// Events read from real iCalendar files as calendar applications write
// them: recurrences with exceptions and moved occurrences, zones from the
// system database and from the file, all-day and floating times, DURATION,
// participants, and the cut to the 50 earliest events.

#include <gtest/gtest.h>

#include <fstream>

#include "tests/linux_calendar/calendar_helper.h"

namespace {

using calendar_test::CalendarHome;
using calendar_test::expectRecords;
using calendar_test::replyOf;
using calendar_test::WEEK_END;
using calendar_test::WEEK_START;

const Message ADA = Message::parse(
    R"({"name":"Ada Lindqvist","status":"accepted","self":false,"person":true,"email":"ada@example.org"})");
const Message ADA_ORGANIZING = Message::parse(
    R"({"name":"Ada Lindqvist","status":"unknown","self":false,"person":true,"email":"ada@example.org"})");

// The fixture store read in Tokyo (UTC+9, no clock changes), where the
// floating and all-day times fall.
const Message FIXTURE_WEEK = Message::array({
    // Mondays, Tuesdays and Thursdays at 10:00 in Berlin, no end; Monday
    // the 23rd is excluded and Thursday the 26th moved to Friday 15:00.
    {{"id", "5f0c7a52-1d8e-4b0a-9c43-planning"},
     {"title", "Planning"},
     {"start", "2026-03-24T09:00:00Z"},
     {"end", "2026-03-24T09:30:00Z"},
     {"all_day", false},
     {"calendar", "Work"},
     {"conference", true},  // a meeting link in the notes, mixed case
     {"attendees", Message::array({ADA, Message::parse(R"({"name":"Me Myself","status":"accepted",
       "self":true,"person":true,"email":"me@example.org"})")})},
     {"organizer", ADA_ORGANIZING}},
    {{"id", "duration-lunch@scheduler.example"},
     {"title", "Lunch with the team"},
     {"start", "2026-03-25T12:00:00Z"},
     {"end", "2026-03-25T13:30:00Z"},
     {"all_day", false},
     {"calendar", "Work"},
     {"conference", false},
     {"attendees", Message::array()}},
    // A zone known only to the system database, already on summer time.
    {{"id", "7h2k9q1m3n5p@calendar.example.com"},
     {"title", "Sync with New York"},
     {"start", "2026-03-25T13:30:00Z"},
     {"end", "2026-03-25T14:00:00Z"},
     {"all_day", false},
     {"calendar", "Work"},
     {"conference", true},
     {"attendees", Message::array()}},
    // A date: midnight to midnight in the local zone.
    {{"id", "holiday-0326@phone.example"},
     {"title", "Day off"},
     {"start", "2026-03-25T15:00:00Z"},
     {"end", "2026-03-26T15:00:00Z"},
     {"all_day", true},
     {"calendar", "personal"},
     {"conference", false},
     {"attendees", Message::array()}},
    {{"id", "attendees-20260326@groupware.example.net"},
     {"title", "Quarterly review"},
     {"start", "2026-03-26T16:00:00Z"},
     {"end", "2026-03-26T17:00:00Z"},
     {"all_day", false},
     {"calendar", "Work"},
     {"conference", false},  // "Zoom" in the location is no link
     {"attendees", Message::parse(R"([
        {"name":"Pending Person","status":"pending","self":false,"person":true,"email":"pending@example.org"},
        {"name":"Accepted Person","status":"accepted","self":false,"person":true,"email":"accepted@example.org"},
        {"name":"Declined Group","status":"declined","self":false,"person":false,"email":"team@example.org"},
        {"name":"Projector","status":"tentative","self":false,"person":false,"email":"projector@example.org"},
        {"name":"Room 3","status":"unknown","self":false,"person":false,"email":"room3@example.org"},
        {"name":"","status":"unknown","self":false,"person":true,"email":"upper.case@example.org"},
        {"name":"","status":"unknown","self":false,"person":true},
        {"name":"No Answer Yet","status":"pending","self":false,"person":true,
         "email":"me@example.org?subject=review"},
        {"name":"Broken Escape","status":"accepted","self":false,"person":true,"email":"broken%zz@example.org"},
        {"name":"No At Sign","status":"pending","self":false,"person":true}])")},
     {"organizer", Message::parse(R"({"name":"Lindqvist, Ada","status":"unknown","self":false,"person":true,
                                     "email":"ada.lindqvist@example.org"})")}},
    {{"id", "5f0c7a52-1d8e-4b0a-9c43-planning"},
     {"title", "Planning (moved)"},
     {"start", "2026-03-27T14:00:00Z"},
     {"end", "2026-03-27T14:30:00Z"},
     {"all_day", false},
     {"calendar", "Work"},
     {"conference", false},
     {"attendees", Message::array({ADA})},
     {"organizer", ADA_ORGANIZING}},
    // Floating: read on the local clock. No SUMMARY: an empty title.
    {{"id", "gym-0328@phone.example"},
     {"title", ""},
     {"start", "2026-03-28T00:00:00Z"},
     {"end", "2026-03-28T01:00:00Z"},
     {"all_day", false},
     {"calendar", "personal"},
     {"conference", false},
     {"attendees", Message::array()}},
    // A zone name the database does not know, with its VTIMEZONE: summer
    // time has begun at 02:00 that morning.
    {{"id", "040000008200E00074C5B7101A82E00800000000A0B1C2D3E4F5A6B7C8D9E0F1A2B3C4D5"},
     {"title", "Review after the clock change"},
     {"start", "2026-03-29T09:00:00Z"},
     {"end", "2026-03-29T10:00:00Z"},
     {"all_day", false},
     {"calendar", "Work"},
     {"conference", false},
     {"attendees", Message::array()}},
    // Runs past the end of the window.
    {{"id", "offsite-2026@example.org"},
     {"title", "Offsite"},
     {"start", "2026-03-29T20:00:00Z"},
     {"end", "2026-03-31T08:00:00Z"},
     {"all_day", false},
     {"calendar", "Work"},
     {"conference", false},
     {"attendees", Message::array()}},
});

TEST(StoreEvents, FixtureWeekGivesExactlyTheExpectedRecords)
{
    CalendarHome home;
    home.addFixture("store");
    const auto reply = replyOf(home.run({"events", WEEK_START, WEEK_END}, "Asia/Tokyo"));
    EXPECT_EQ(reply["type"], "events");
    EXPECT_EQ(reply.size(), 2u);
    expectRecords(reply["events"], FIXTURE_WEEK);
}

// Only floating and all-day times follow the machine's zone.
TEST(StoreEvents, LocalZoneMovesOnlyFloatingAndAllDayTimes)
{
    CalendarHome home;
    home.addFixture("store");
    const auto events = replyOf(home.run({"events", WEEK_START, WEEK_END}, "America/New_York"))["events"];
    ASSERT_EQ(events.size(), FIXTURE_WEEK.size());
    using Span = std::pair<std::string, std::string>;
    std::map<std::string, Span> times;
    for (const auto& event : events) times[event["title"]] = {event["start"], event["end"]};
    EXPECT_EQ(times["Day off"], Span("2026-03-26T04:00:00Z", "2026-03-27T04:00:00Z"));
    EXPECT_EQ(times[""], Span("2026-03-28T13:00:00Z", "2026-03-28T14:00:00Z"));
    EXPECT_EQ(times["Planning"], Span("2026-03-24T09:00:00Z", "2026-03-24T09:30:00Z"));
}

// A narrower window keeps only the events that overlap it: an event ending
// at the window's start, or starting at its end, is outside.
TEST(StoreEvents, WindowKeepsOverlappingEventsOnly)
{
    CalendarHome home;
    home.addFixture("store");
    // 2026-03-25T13:30Z to 2026-03-26T16:00Z.
    const auto events = replyOf(home.run({"events", "1774445400000", "1774540800000"}, "Asia/Tokyo"))["events"];
    std::vector<std::string> titles;
    for (const auto& event : events) titles.push_back(event["title"]);
    EXPECT_EQ(titles, (std::vector<std::string>{"Sync with New York", "Day off"}));
}

void writeEvent(const std::filesystem::path& file, const std::string& uid, const std::string& start)
{
    std::ofstream(file, std::ios::binary)
        << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Talvenor Tests//Load//EN\r\n"
           "BEGIN:VEVENT\r\nUID:"
        << uid << "\r\nDTSTAMP:20260301T000000Z\r\nDTSTART:" << start << "\r\nDURATION:PT20M\r\nSUMMARY:" << uid
        << "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

std::string utcStamp(int minutesIntoWeek)
{
    char text[32];
    const int day = 23 + minutesIntoWeek / 1440;
    std::snprintf(text, sizeof text, "202603%02dT%02d%02d00Z", day, minutesIntoWeek / 60 % 24, minutesIntoWeek % 60);
    return text;
}

// A calendar file holding its only event of the window at its very end, at
// sizes around one read of the store and far beyond it; each is read whole.
TEST(StoreEvents, LongFilesAreReadToTheirEnd)
{
    CalendarHome home;
    std::filesystem::create_directories(home.store() / "archive");
    const std::vector<std::size_t> sizes{64 * 1024 - 1, 64 * 1024, 64 * 1024 + 1, 3 * 1024 * 1024};
    for (std::size_t n = 0; n < sizes.size(); ++n) {
        const std::string tail = "BEGIN:VEVENT\r\nUID:long-" + std::to_string(n) +
                                 "\r\nDTSTAMP:20260301T000000Z\r\nDTSTART:" + utcStamp(60 + static_cast<int>(n)) +
                                 "\r\nDURATION:PT20M\r\nSUMMARY:long\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Talvenor Tests//Load//EN\r\n";
        // Extension lines fill the file up to the exact size, the last one
        // as long as what is left (at least its name, colon and line end).
        while (sizes[n] - text.size() - tail.size() > 85) text += "X-FILLER:" + std::string(69, 'x') + "\r\n";
        text += "X-F:" + std::string(sizes[n] - text.size() - tail.size() - 6, 'x') + "\r\n";
        text += tail;
        ASSERT_EQ(text.size(), sizes[n]);
        std::ofstream(home.store() / "archive" / ("long-" + std::to_string(n) + ".ics"), std::ios::binary) << text;
    }

    const auto events = replyOf(home.run({"events", WEEK_START, WEEK_END}))["events"];
    std::vector<std::string> ids;
    for (const auto& event : events) ids.push_back(event["id"]);
    EXPECT_EQ(ids, (std::vector<std::string>{"long-0", "long-1", "long-2", "long-3"}));
}

// 120 events in two calendars, written in an order unrelated to their
// times, among 500 files of other weeks (enough for the store to read with
// two threads): the 50 earliest come back, earliest first, and events
// starting together keep the store's order (calendars, then files, by name).
TEST(StoreEvents, ListsTheFiftyEarliestOfMany)
{
    CalendarHome home;
    for (const char* calendar : {"a-team", "b-home"}) std::filesystem::create_directories(home.store() / calendar);
    for (int i = 0; i < 120; ++i) {
        const int slot = (i * 53) % 120;
        const char* calendar = i % 2 ? "a-team" : "b-home";
        writeEvent(home.store() / calendar / ("f" + std::to_string(1000 - i) + ".ics"), "slot-" + std::to_string(slot),
                   utcStamp(60 + slot * 45));
    }
    // Three more starting with slot 20, one in each place of the store order.
    writeEvent(home.store() / "b-home/a-first.ics", "tie-b-home", utcStamp(60 + 20 * 45));
    writeEvent(home.store() / "a-team/zz-last.ics", "tie-a-team-last", utcStamp(60 + 20 * 45));
    writeEvent(home.store() / "a-team/0-first.ics", "tie-a-team-first", utcStamp(60 + 20 * 45));
    for (int i = 0; i < 500; ++i) {
        writeEvent(home.store() / (i % 2 ? "a-team" : "b-home") / ("other-" + std::to_string(i) + ".ics"),
                   "other-week-" + std::to_string(i), i % 3 ? "20260413T090000Z" : "20260302T090000Z");
    }
    // Touching the window only at its edges.
    writeEvent(home.store() / "a-team/before.ics", "ends-at-start", "20260322T234000Z");
    writeEvent(home.store() / "a-team/after.ics", "starts-at-end", "20260330T000000Z");

    const auto events = replyOf(home.run({"events", WEEK_START, WEEK_END}))["events"];
    ASSERT_EQ(events.size(), 50u);
    std::vector<std::string> ids;
    for (const auto& event : events) ids.push_back(event["id"]);
    std::vector<std::string> expected;
    for (int slot = 0; slot < 47; ++slot) {
        if (slot == 20) {
            // slot-20 is in a-team (odd i) or b-home (even i); a-team comes first.
            const bool slotInTeam = [] {
                for (int i = 0; i < 120; ++i) {
                    if ((i * 53) % 120 == 20) return i % 2 == 1;
                }
                return false;
            }();
            expected.push_back("tie-a-team-first");
            if (slotInTeam) expected.push_back("slot-20");
            expected.push_back("tie-a-team-last");
            expected.push_back("tie-b-home");
            if (!slotInTeam) expected.push_back("slot-20");
            continue;
        }
        expected.push_back("slot-" + std::to_string(slot));
    }
    EXPECT_EQ(ids, expected);
}

}  // namespace
