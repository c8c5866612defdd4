// Files as calendar applications and services really write them: lines
// folded anywhere, old line endings, revisions beside each other, overrides
// written in another value type, blanks that belong to a text, bare events,
// costly rules, long owner lists. Each file is small and written here; the
// helper is run over it as a whole process.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/linux_calendar/calendar_helper.h"

namespace {

using calendar_test::CalendarHome;
using calendar_test::replyOf;
using calendar_test::WEEK_END;
using calendar_test::WEEK_START;

void write(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::string calendar(const std::string& events)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Talvenor Tests//Real World//EN\r\n" + events +
           "END:VCALENDAR\r\n";
}

// "title start" of each listed event.
std::vector<std::string> listed(const Message& reply)
{
    std::vector<std::string> lines;
    for (const auto& event : reply["events"]) {
        lines.push_back(event["title"].get<std::string>() + " " + event["start"].get<std::string>());
    }
    return lines;
}

std::vector<std::string> listedIn(const CalendarHome& home, const std::string& zone = "UTC")
{
    return listed(replyOf(home.run({"events", WEEK_START, WEEK_END}, zone)));
}

// Folded at the places writers fold: inside a value, inside a name, inside
// BEGIN itself; each of these files was once ruled out of the window.
TEST(RealWorldFiles, FoldedLinesAreReadWhereverTheyAreFolded)
{
    CalendarHome home;
    const auto cal = home.store() / "folded";
    write(cal / "duration.ics", calendar("BEGIN:VEVENT\r\nUID:d\r\nSUMMARY:Long\r\nDTSTART:20260310T090000Z\r\n"
                                         "DURATION:P\r\n 20D\r\nEND:VEVENT\r\n"));
    write(cal / "count.ics", calendar("BEGIN:VEVENT\r\nUID:c\r\nSUMMARY:Counted\r\nDTSTART:20260301T080000Z\r\n"
                                      "RRULE:FREQ=DAILY;COUNT=1\r\n 00\r\nEND:VEVENT\r\n"));
    write(cal / "name.ics", calendar("BEGIN:VEVENT\r\nUID:n\r\nSUMMARY:Named\r\nDTSTART:20260101T070000Z\r\n"
                                     "RRU\r\n\tLE:FREQ=WEEKLY\r\nEND:VEVENT\r\n"));
    write(cal / "begin.ics", calendar("BEGIN:VEV\r\n ENT\r\nUID:b\r\nSUMMARY:Begun\r\nDTSTART:20260324T060000Z\r\n"
                                      "END:VEVENT\r\n"));
    const auto events = listedIn(home);
    for (const char* expected :
         {"Long 2026-03-10T09:00:00Z", "Counted 2026-03-23T08:00:00Z", "Counted 2026-03-29T08:00:00Z",
          "Named 2026-03-26T07:00:00Z", "Begun 2026-03-24T06:00:00Z"}) {
        EXPECT_NE(std::find(events.begin(), events.end(), expected), events.end()) << expected;
    }
}

TEST(RealWorldFiles, OldLineEndingsAndLooseSpellingsAreRead)
{
    CalendarHome home;
    const auto cal = home.store() / "old";
    write(cal / "mac.ics",
          "BEGIN:VCALENDAR\rVERSION:2.0\rBEGIN:VEVENT\rUID:m\rSUMMARY:Carriage\r"
          "DTSTART:20260325T100000Z\rEND:VEVENT\rEND:VCALENDAR\r");
    write(cal / "semicolon.ics", calendar("BEGIN;VEVENT\r\nUID:s\r\nSUMMARY:Semicolon\r\n"
                                          "DTSTART:20260326T100000Z\r\nEND:VEVENT\r\n"));
    EXPECT_EQ(listedIn(home),
              (std::vector<std::string>{"Carriage 2026-03-25T10:00:00Z", "Semicolon 2026-03-26T10:00:00Z"}));
}

// Costly files lose at most their own occurrences: an unrelated meeting in
// another file is always listed, and the answer comes in good time.
TEST(RealWorldFiles, CostlyRulesNeverStarveOtherFiles)
{
    CalendarHome home;
    const auto cal = home.store() / "busy";
    for (int i = 0; i < 160; ++i) {
        write(cal / ("daily-" + std::to_string(1000 + i) + ".ics"),
              calendar("BEGIN:VEVENT\r\nUID:daily-" + std::to_string(i) +
                       "\r\nSUMMARY:Daily\r\nDTSTART:20150101T090000Z\r\n"
                       "RRULE:FREQ=DAILY;COUNT=5000\r\nEND:VEVENT\r\n"));
    }
    std::string secondly;
    for (int i = 0; i < 10; ++i) {
        secondly += "BEGIN:VEVENT\r\nUID:s" + std::to_string(i) +
                    "\r\nSUMMARY:Secondly\r\nDTSTART:20150101T000000Z\r\n"
                    "RRULE:FREQ=SECONDLY;COUNT=1000000\r\nEND:VEVENT\r\n";
    }
    write(cal / "secondly.ics", calendar(secondly));
    write(cal / "hourly.ics", calendar("BEGIN:VEVENT\r\nUID:h\r\nSUMMARY:Never\r\nDTSTART:20260329T230000Z\r\n"
                                       "RRULE:FREQ=HOURLY;BYDAY=-1SU\r\nEND:VEVENT\r\n"));
    for (int i = 0; i < 100; ++i) {
        write(cal / ("impossible-" + std::to_string(i) + ".ics"),
              calendar("BEGIN:VEVENT\r\nUID:i" + std::to_string(i) +
                       "\r\nSUMMARY:Impossible\r\nDTSTART:20200101T120000Z\r\n"
                       "RRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30\r\nEND:VEVENT\r\n"));
    }
    write(home.store() / "team" / "weekly.ics",
          calendar("BEGIN:VEVENT\r\nUID:w\r\nSUMMARY:Weekly\r\nDTSTART:20250106T080000Z\r\n"
                   "RRULE:FREQ=WEEKLY;BYDAY=MO\r\nEND:VEVENT\r\n"));
    const auto run = home.run({"events", WEEK_START, WEEK_END});
    const auto events = listed(replyOf(run));
    ASSERT_EQ(events.size(), 50u);
    EXPECT_EQ(events[0], "Weekly 2026-03-23T08:00:00Z");
    // The daily series were jumped to the window, not walked from 2015.
    EXPECT_EQ(events[1], "Daily 2026-03-23T09:00:00Z");
    // A hang guard, not a speed measure: before, this store took minutes.
    EXPECT_LT(run.elapsed, std::chrono::seconds(20));
}

// The latest revision of an event wins, by SEQUENCE, then DTSTAMP, then
// LAST-MODIFIED, then place in the file; two revisions of one override
// give one occurrence.
TEST(RealWorldFiles, TheLatestRevisionWins)
{
    CalendarHome home;
    const auto cal = home.store() / "revised";
    write(cal / "sequence.ics",
          calendar("BEGIN:VEVENT\r\nUID:a\r\nSEQUENCE:2\r\nSUMMARY:New\r\nDTSTART:20260324T100000Z\r\nEND:VEVENT\r\n"
                   "BEGIN:VEVENT\r\nUID:a\r\nSEQUENCE:1\r\nSUMMARY:Old\r\nDTSTART:20260324T100000Z\r\n"
                   "RRULE:FREQ=DAILY;COUNT=3\r\nEND:VEVENT\r\n"));
    write(cal / "stamp.ics", calendar("BEGIN:VEVENT\r\nUID:b\r\nDTSTAMP:20260301T000000Z\r\nSUMMARY:Stamped later\r\n"
                                      "DTSTART:20260325T110000Z\r\nEND:VEVENT\r\n"
                                      "BEGIN:VEVENT\r\nUID:b\r\nDTSTAMP:20260201T000000Z\r\nSUMMARY:Stamped earlier\r\n"
                                      "DTSTART:20260325T110000Z\r\nEND:VEVENT\r\n"));
    write(cal / "place.ics",
          calendar("BEGIN:VEVENT\r\nUID:c\r\nSUMMARY:First written\r\nDTSTART:20260326T120000Z\r\nEND:VEVENT\r\n"
                   "BEGIN:VEVENT\r\nUID:c\r\nSUMMARY:Written after\r\nDTSTART:20260326T120000Z\r\nEND:VEVENT\r\n"));
    write(cal / "override.ics",
          calendar("BEGIN:VEVENT\r\nUID:d\r\nSUMMARY:Series\r\nDTSTART:20260327T090000Z\r\n"
                   "RRULE:FREQ=DAILY;COUNT=2\r\nEND:VEVENT\r\n"
                   "BEGIN:VEVENT\r\nUID:d\r\nSEQUENCE:3\r\nRECURRENCE-ID:20260328T090000Z\r\nSUMMARY:Moved again\r\n"
                   "DTSTART:20260328T150000Z\r\nEND:VEVENT\r\n"
                   "BEGIN:VEVENT\r\nUID:d\r\nSEQUENCE:1\r\nRECURRENCE-ID:20260328T090000Z\r\nSUMMARY:Moved\r\n"
                   "DTSTART:20260328T120000Z\r\nEND:VEVENT\r\n"));
    EXPECT_EQ(listedIn(home),
              (std::vector<std::string>{"New 2026-03-24T10:00:00Z", "Stamped later 2026-03-25T11:00:00Z",
                                        "Written after 2026-03-26T12:00:00Z", "Series 2026-03-27T09:00:00Z",
                                        "Moved again 2026-03-28T15:00:00Z"}));
}

// An all-day series whose override names its occurrence with a date-time,
// in a zone or in UTC: the occurrence of that calendar date is replaced,
// whatever the machine's zone.
TEST(RealWorldFiles, DateTimeOverridesReplaceTheirDayOfAnAllDaySeries)
{
    CalendarHome home;
    const auto cal = home.store() / "exported";
    const std::string series =
        "BEGIN:VEVENT\r\nUID:all\r\nSUMMARY:Rota\r\nDTSTART;VALUE=DATE:20260323\r\n"
        "DTEND;VALUE=DATE:20260324\r\nRRULE:FREQ=DAILY;COUNT=4\r\nEND:VEVENT\r\n";
    write(cal / "rota.ics",
          calendar(series +
                   "BEGIN:VEVENT\r\nUID:all\r\nRECURRENCE-ID;TZID=GMT Standard Time:20260324T000000\r\n"
                   "SUMMARY:Rota swapped\r\nDTSTART;VALUE=DATE:20260324\r\nDTEND;VALUE=DATE:20260325\r\nEND:VEVENT\r\n"
                   "BEGIN:VEVENT\r\nUID:all\r\nRECURRENCE-ID:20260326T000000Z\r\n"
                   "SUMMARY:Rota moved\r\nDTSTART;VALUE=DATE:20260328\r\nDTEND;VALUE=DATE:20260329\r\nEND:VEVENT\r\n"));
    for (const char* zone : {"UTC", "Europe/London", "Europe/Berlin", "America/New_York", "Asia/Tokyo"}) {
        std::vector<std::string> titles;
        const auto reply = replyOf(home.run({"events", WEEK_START, WEEK_END}, zone));
        for (const auto& event : reply["events"]) {
            titles.push_back(event["title"]);
        }
        std::sort(titles.begin(), titles.end());
        EXPECT_EQ(titles, (std::vector<std::string>{"Rota", "Rota", "Rota moved", "Rota swapped"})) << zone;
    }
}

TEST(RealWorldFiles, TextsKeepTheirBlanksAndBareEventsAreRead)
{
    CalendarHome home;
    const auto cal = home.store() / "bare";
    write(cal / "two.ics",
          "BEGIN:VEVENT\r\nUID:one\r\nSUMMARY:  Padded title  \r\nDTSTART:20260324T100000Z\r\n"
          "ATTENDEE;CN=  Eve  ;PARTSTAT=ACCEPTED:mailto:eve@example.com\r\nEND:VEVENT\r\n"
          "BEGIN:VEVENT\r\nUID:two\r\nSUMMARY:Second bare\r\nDTSTART:20260325T100000Z\r\nEND:VEVENT\r\n");
    write(cal / "one.ics",
          "BEGIN:VEVENT\r\nUID:lone\r\nSUMMARY:Lone bare\r\nDTSTART:20260326T100000Z\r\nEND:VEVENT\r\n");
    const auto reply = replyOf(home.run({"events", WEEK_START, WEEK_END}));
    EXPECT_EQ(listed(reply),
              (std::vector<std::string>{"  Padded title   2026-03-24T10:00:00Z", "Second bare 2026-03-25T10:00:00Z",
                                        "Lone bare 2026-03-26T10:00:00Z"}));
    ASSERT_EQ(reply["events"][0]["attendees"].size(), 1u);
    EXPECT_EQ(reply["events"][0]["attendees"][0]["name"], "  Eve  ");
    EXPECT_EQ(reply["events"][0]["attendees"][0]["status"], "accepted");
}

// The parser complains on standard error about an END with nothing open;
// the helper never lets it.
TEST(RealWorldFiles, StrayEndsAreReadQuietly)
{
    CalendarHome home;
    write(home.store() / "stray" / "ends.ics",
          "END:VEVENT\r\n" +
              calendar("BEGIN:VEVENT\r\nUID:e\r\nSUMMARY:Quiet\r\nDTSTART:20260324T100000Z\r\n"
                       "END:VEVENT\r\n") +
              "END:VCALENDAR\r\nEND:\r\n");
    const auto run = home.run({"events", WEEK_START, WEEK_END});
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(listed(replyOf(run)), (std::vector<std::string>{"Quiet 2026-03-24T10:00:00Z"}));
}

// The user's own addresses: a long owner file is read to its end, and an
// address written percent-encoded is the same address.
TEST(RealWorldFiles, OwnAddressesAreFoundInLongListsAndEncodedForms)
{
    CalendarHome home;
    const auto cal = home.store() / "mine";
    std::string owner;
    for (int i = 0; owner.size() < 70 * 1024; ++i) owner += "old-address-" + std::to_string(i) + "@example.net\n";
    owner += "me@example.org\neve@example.com\n";
    write(cal / "owner", owner);
    write(cal / "meeting.ics",
          calendar("BEGIN:VEVENT\r\nUID:m\r\nSUMMARY:Mine\r\nDTSTART:20260324T100000Z\r\n"
                   "ORGANIZER:mailto:me@example.org\r\nATTENDEE:mailto:eve%40example.com\r\n"
                   "ATTENDEE:MAILTO:Eve@Example.com\r\nATTENDEE:mailto:someone@example.com\r\nEND:VEVENT\r\n"));
    const auto event = replyOf(home.run({"events", WEEK_START, WEEK_END}))["events"][0];
    EXPECT_EQ(event["organizer"]["self"], true);
    ASSERT_EQ(event["attendees"].size(), 3u);
    EXPECT_EQ(event["attendees"][0]["email"], "eve@example.com");
    EXPECT_EQ(event["attendees"][0]["self"], true);
    EXPECT_EQ(event["attendees"][1]["self"], true);
    EXPECT_EQ(event["attendees"][2]["self"], false);
}

}  // namespace
