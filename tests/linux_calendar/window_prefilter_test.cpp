// The textual look that spares the parser most files must never rule out a
// file the parser would find an event in.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>

#include "platform/linux/calendar/ical/window_events.h"
#include "platform/linux/calendar/ical/window_prefilter.h"
#include "tests/support/repeated_text.h"

namespace {

constexpr double WEEK_START = 1774224000;  // 2026-03-23T00:00:00Z
constexpr double WEEK_END = WEEK_START + 7 * 86400;

std::string calendarWith(const std::string& eventLines)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Talvenor Tests//Look//EN\r\nBEGIN:VEVENT\r\nUID:look\r\n" +
           eventLines + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

std::size_t parsedEvents(const std::string& text, double from, double to)
{
    platform::ical::CalendarContext context{std::make_shared<platform::EKCalendar>(), {}};
    platform::selection::EarliestOccurrences earliest(100000);
    platform::ical::addEventsInWindow(text, context, "look", from, to, {}, earliest);
    return earliest.events().size();
}

TEST(WindowLook, SettlesWhatItCanAndLeavesTheRestToTheParser)
{
    const struct {
        std::string lines;
        bool mayTouch;
    } cases[] = {
        {"DTSTART:20260406T090000Z\r\nDTEND:20260406T100000Z\r\n", false},  // after the window
        {"DTSTART:20260310T090000Z\r\nDTEND:20260310T100000Z\r\n", false},  // before it
        {"DTSTART:20260325T090000Z\r\nDTEND:20260325T100000Z\r\n", true},
        {"DTSTART:20260310T090000Z\r\nDTEND:20260325T100000Z\r\n", true},  // reaches into it
        {"DTSTART:20260310T090000Z\r\nDURATION:P15D\r\n", true},
        {"DTSTART:20260310T090000Z\r\nDURATION:PT1H\r\n", false},
        {"DTSTART:20260310T090000Z\r\nDURATION:P2W\r\n", true},
        {"DTSTART:20260310T090000Z\r\nDURATION:bogus\r\n", true},
        {"DTSTART;VALUE=DATE:20260321\r\nDTEND;VALUE=DATE:20260322\r\n", true},  // zone margin
        {"dtstart:20260301T090000Z\r\nrrule:FREQ=WEEKLY\r\n", true},             // any letter case
        {"DTSTART:20260301T090000Z\r\nRRULE:FREQ=WEEKLY;UNTIL=20260315T000000Z\r\n", false},
        {"DTSTART:20260220T090000Z\r\nRRULE:FREQ=WEEKLY;COUNT=2\r\n", false},
        {"DTSTART:20260301T090000Z\r\nRRULE:FREQ=WEEKLY;COUNT=4\r\n", true},
        {"DTSTART:20260220T090000Z\r\nRRULE:FREQ=WEEKLY;COUNT=2;\r\n", false},          // a closing ';'
        {"DTSTART:20260220T090000Z\r\nRRULE:FREQ=WEEKLY;;COUNT=2\r\n", true},           // read up to the empty part
        {"DTSTART:20260301T090000Z\r\nRRULE:FREQ=DAILY;COUNT=30;BYMONTH=3\r\n", true},  // a limiting part
        {"DTSTART:20250131T090000Z\r\nRRULE:FREQ=MONTHLY;COUNT=3\r\n", true},           // the 31st skips months
        {"DTSTART:20260310T090000Z\r\nRRULE:FREQ=YEARLY;COUNT=999999999;INTERVAL=999999999\r\n", true},
        {"DTSTART:20260310T090000Z\r\nDURATION:P" + test_support::repeat("99999999W", 200000) + "\r\n", true},
        {"DTSTART:20260301T090000Z\r\nRDATE:20260325T090000Z\r\n", true},
        {"DTSTART:20260406T090000Z\r\nRRULE:FREQ=DAILY\r\n", false},    // a series starting later
        {"DTSTART;TZID=Europe/Berlin:\r\n 20260325T090000\r\n", true},  // folded value
        {"SUMMARY:no start\r\n", true},
        {"DTSTART:20260325T090000Z\r\nRRULE:FREQ=DAILY;UNTIL=20260301T000000Z\r\n", true},  // the start counts
        {"DTSTART:20260406T090000Z\r\nBEGIN:VALARM\r\nDTSTART:20260325T000000Z\r\nEND:VALARM\r\n", false},
    };
    for (const auto& [lines, mayTouch] : cases) {
        EXPECT_EQ(platform::ical::mayTouchWindow(calendarWith(lines), WEEK_START, WEEK_END), mayTouch) << lines;
    }
    EXPECT_FALSE(platform::ical::mayTouchWindow("\x01\x02 binary \xff", WEEK_START, WEEK_END));
    EXPECT_TRUE(platform::ical::mayTouchWindow("BEGIN:VEVENT\r\nDTSTART:20260325", WEEK_START, WEEK_END));
}

// A NUL byte ends its line for the look as for the parser: the value after
// one is never read as a date, and a file cut short into zeros keeps its
// events.
TEST(WindowLook, ALineEndsAtItsFirstNulForTheLookAndTheParserAlike)
{
    using namespace std::string_literals;
    const std::string hiddenStart = calendarWith("DTSTART:20260325T090000Z\0junk:20260310T090000Z\r\n"s);
    EXPECT_TRUE(platform::ical::mayTouchWindow(hiddenStart, WEEK_START, WEEK_END));
    EXPECT_EQ(parsedEvents(hiddenStart, WEEK_START, WEEK_END), 1u);

    const std::string zeroTail = calendarWith("DTSTART:20260325T090000Z\r\n") + std::string(4096, '\0');
    EXPECT_TRUE(platform::ical::mayTouchWindow(zeroTail, WEEK_START, WEEK_END));
    EXPECT_EQ(parsedEvents(zeroTail, WEEK_START, WEEK_END), 1u);

    const std::string folded = calendarWith("DTSTART:2026\r\n 0325T0900\0\r\n 00Z:20260310\r\n"s);
    EXPECT_TRUE(platform::ical::mayTouchWindow(folded, WEEK_START, WEEK_END));
}

// The parser reads the events of whatever component a file starts with, even
// one whose unknown name happens to contain VEVENT; the look sees them too.
TEST(WindowLook, AnEventInsideAComponentNamedLikeOneIsLookedAt)
{
    const std::string text =
        "BEGIN:X-VEVENTS\r\nDTSTART:20260301T080000Z\r\nBEGIN:VEVENT\r\nUID:inner\r\n"
        "DTSTART:20260325T090000Z\r\nEND:VEVENT\r\nEND:X-VEVENTS\r\n";
    EXPECT_EQ(parsedEvents(text, WEEK_START, WEEK_END), 1u);
    EXPECT_TRUE(platform::ical::mayTouchWindow(text, WEEK_START, WEEK_END));
}

// The parser strips blanks from the end of a name: so does the look.
TEST(WindowLook, NamesEndingInBlanksAreReadAsTheParserReadsThem)
{
    const std::string firstStart = calendarWith("DTSTART\t:20260325T090000Z\r\nDTSTART:20260301T090000Z\r\n");
    EXPECT_EQ(parsedEvents(firstStart, WEEK_START, WEEK_END), 1u);
    EXPECT_TRUE(platform::ical::mayTouchWindow(firstStart, WEEK_START, WEEK_END));

    const std::string spacedBegin =
        "BEGIN:VCALENDAR\r\nBEGIN :VEVENT\r\nUID:spaced\r\nDTSTART:20260325T090000Z\r\n"
        "END :VEVENT\r\nEND:VCALENDAR\r\n";
    EXPECT_EQ(parsedEvents(spacedBegin, WEEK_START, WEEK_END), 1u);
    EXPECT_TRUE(platform::ical::mayTouchWindow(spacedBegin, WEEK_START, WEEK_END));
}

std::string stamp(std::mt19937& random, bool date)
{
    std::uniform_int_distribution<int> day(0, 120);
    std::uniform_int_distribution<int> hour(0, 23);
    const int offset = day(random);  // days from 2026-01-01
    int month = 1, dayOfMonth = offset + 1;
    for (int length : {31, 28, 31, 30, 31}) {
        if (dayOfMonth <= length) break;
        dayOfMonth -= length;
        ++month;
    }
    char text[32];
    if (date) {
        std::snprintf(text, sizeof text, "2026%02d%02d", month, dayOfMonth);
    } else {
        std::snprintf(text, sizeof text, "2026%02d%02dT%02d0000", month, dayOfMonth, hour(random));
    }
    return text;
}

// Random events around the window, floating ones read in the zones at
// both ends of the clock: whenever the look rules a file out, the parser
// finds nothing in it either.
class WindowLookInZone : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        ::setenv("TZ", GetParam(), 1);
        ::tzset();
    }
    void TearDown() override
    {
        ::unsetenv("TZ");
        ::tzset();
    }
};

TEST_P(WindowLookInZone, NeverHidesAnEventTheParserFinds)
{
    std::mt19937 random(20260323);
    const char* rules[] = {"",
                           "RRULE:FREQ=DAILY;COUNT=5\r\n",
                           "RRULE:FREQ=WEEKLY;COUNT=3;INTERVAL=2\r\n",
                           "RRULE:FREQ=WEEKLY;BYDAY=MO,FR;COUNT=6\r\n",
                           "RRULE:FREQ=MONTHLY;COUNT=2\r\n",
                           "RRULE:FREQ=YEARLY;COUNT=2\r\n",
                           "RRULE:FREQ=DAILY;UNTIL=20260320T000000Z\r\n",
                           "RRULE:FREQ=WEEKLY;UNTIL=20260324\r\n",
                           "RRULE:FREQ=DAILY\r\n"};
    const char* zones[] = {"Z", "", ";TZID=Pacific/Kiritimati", ";TZID=Pacific/Pago_Pago"};
    int touching = 0;
    for (int round = 0; round < 600; ++round) {
        const bool allDay = random() % 4 == 0;
        const std::string zone = zones[random() % 4];
        const std::string start = stamp(random, allDay);
        std::string lines;
        if (allDay) {
            lines = "DTSTART;VALUE=DATE:" + start + "\r\n";
            if (random() % 2) lines += "DURATION:P" + std::to_string(random() % 4 + 1) + "D\r\n";
        } else {
            const bool utc = zone == "Z";
            lines = "DTSTART" + (utc ? "" : zone) + ":" + start + (utc ? "Z" : "") + "\r\n";
            if (random() % 2) {
                lines += "DURATION:PT" + std::to_string(random() % 200) + "H\r\n";
            } else {
                std::string end = stamp(random, false);
                if (end < start) end = start;
                lines += "DTEND" + (utc ? "" : zone) + ":" + end + (utc ? "Z" : "") + "\r\n";
            }
        }
        lines += rules[random() % std::size(rules)];
        const std::string text = calendarWith(lines);
        const bool mayTouch = platform::ical::mayTouchWindow(text, WEEK_START, WEEK_END);
        const std::size_t found = parsedEvents(text, WEEK_START, WEEK_END);
        if (!mayTouch) {
            EXPECT_EQ(found, 0u) << lines;
        }
        touching += found > 0;
    }
    EXPECT_GT(touching, 50);  // the rounds do reach the window
}

INSTANTIATE_TEST_SUITE_P(Zones, WindowLookInZone, testing::Values("Pacific/Kiritimati", "Pacific/Pago_Pago", "UTC"));

}  // namespace
