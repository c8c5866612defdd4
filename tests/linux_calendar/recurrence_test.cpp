// Recurring events expanded within a window: rules, extra dates, excluded
// dates and moved occurrences, on the clocks of their zones.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "calendar/iso_time.h"
#include "platform/linux/calendar/ical/window_events.h"

namespace {

constexpr double WEEK_START = 1774224000;  // 2026-03-23T00:00:00Z
constexpr double WEEK_END = WEEK_START + 7 * 86400;

class Recurrence : public testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    void TearDown() override
    {
        ::unsetenv("TZ");
        ::tzset();
    }

    // "start end title" of each occurrence in the window, in store order.
    static std::vector<std::string> occurrences(const std::string& events, double from = WEEK_START,
                                                double to = WEEK_END)
    {
        const std::string text =
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Talvenor Tests//Series//EN\r\n" + events + "END:VCALENDAR\r\n";
        platform::ical::CalendarContext context{std::make_shared<platform::EKCalendar>(), {}};
        platform::selection::EarliestOccurrences earliest(100000);
        platform::ical::addEventsInWindow(text, context, "series", from, to, {}, earliest);
        const std::vector<platform::EKEvent> found = earliest.events();
        std::vector<std::string> lines;
        for (const auto& event : found) {
            lines.push_back(isoFormatter().stringFromDate(*event.startDate) + " " +
                            isoFormatter().stringFromDate(*event.endDate) + " " + event.title.value_or("-"));
        }
        return lines;
    }
};

TEST_F(Recurrence, ExcludedDatesAndExtraDatesAndPeriods)
{
    EXPECT_EQ(occurrences("BEGIN:VEVENT\r\nUID:a\r\nSUMMARY:daily\r\n"
                          "DTSTART;TZID=Europe/Berlin:20260323T100000\r\nDURATION:PT1H\r\n"
                          "RRULE:FREQ=DAILY;COUNT=7\r\n"
                          "EXDATE;TZID=Europe/Berlin:20260324T100000,20260326T100000\r\n"
                          "EXDATE:20260327T090000Z\r\n"
                          "RDATE;VALUE=PERIOD:20260328T120000Z/20260328T150000Z\r\n"
                          "RDATE:20260325T180000Z\r\nEND:VEVENT\r\n"),
              (std::vector<std::string>{
                  "2026-03-23T09:00:00Z 2026-03-23T10:00:00Z daily", "2026-03-25T09:00:00Z 2026-03-25T10:00:00Z daily",
                  "2026-03-25T18:00:00Z 2026-03-25T19:00:00Z daily", "2026-03-28T09:00:00Z 2026-03-28T10:00:00Z daily",
                  "2026-03-28T12:00:00Z 2026-03-28T15:00:00Z daily",
                  "2026-03-29T08:00:00Z 2026-03-29T09:00:00Z daily",  // Berlin's clocks moved
              }));
}

// Moving an occurrence can bring it into the window or take it out.
TEST_F(Recurrence, MovedOccurrencesFollowTheirNewTimes)
{
    const std::string master =
        "BEGIN:VEVENT\r\nUID:w\r\nSUMMARY:weekly\r\nDTSTART:20260302T090000Z\r\n"
        "DTEND:20260302T100000Z\r\nRRULE:FREQ=WEEKLY;UNTIL=20260406T090000Z\r\nEND:VEVENT\r\n";
    const std::string intoWindow =
        "BEGIN:VEVENT\r\nUID:w\r\nSUMMARY:pulled in\r\nRECURRENCE-ID:20260406T090000Z\r\n"
        "DTSTART:20260327T090000Z\r\nDTEND:20260327T100000Z\r\nEND:VEVENT\r\n";
    const std::string outOfWindow =
        "BEGIN:VEVENT\r\nUID:w\r\nSUMMARY:pushed out\r\nRECURRENCE-ID:20260323T090000Z\r\n"
        "DTSTART:20260331T090000Z\r\nDTEND:20260331T100000Z\r\nEND:VEVENT\r\n";
    EXPECT_EQ(occurrences(master + intoWindow + outOfWindow),
              (std::vector<std::string>{"2026-03-27T09:00:00Z 2026-03-27T10:00:00Z pulled in"}));
    // The moved occurrences may come first in the file too.
    EXPECT_EQ(occurrences(outOfWindow + master), (std::vector<std::string>{}));
}

TEST_F(Recurrence, AllDaySeriesAndUntilInAnotherZone)
{
    EXPECT_EQ(occurrences("BEGIN:VEVENT\r\nUID:d\r\nSUMMARY:bins\r\nDTSTART;VALUE=DATE:20260302\r\n"
                          "RRULE:FREQ=WEEKLY;BYDAY=TU,FR\r\nEXDATE;VALUE=DATE:20260327\r\nEND:VEVENT\r\n"),
              (std::vector<std::string>{"2026-03-24T00:00:00Z 2026-03-25T00:00:00Z bins"}));
    // The UNTIL names the last occurrence in UTC: 10:00 in Berlin is 09:00
    // UTC, and that occurrence still counts.
    EXPECT_EQ(occurrences("BEGIN:VEVENT\r\nUID:u\r\nSUMMARY:last\r\n"
                          "DTSTART;TZID=Europe/Berlin:20260320T100000\r\n"
                          "DTEND;TZID=Europe/Berlin:20260320T103000\r\n"
                          "RRULE:FREQ=DAILY;UNTIL=20260324T090000Z\r\nEND:VEVENT\r\n"),
              (std::vector<std::string>{"2026-03-23T09:00:00Z 2026-03-23T09:30:00Z last",
                                        "2026-03-24T09:00:00Z 2026-03-24T09:30:00Z last"}));
}

// A series that started years ago, and one that repeats every minute, are
// expanded from the window, not walked from their start.
TEST_F(Recurrence, LongAndDenseSeriesKeepTheirEarliestOccurrences)
{
    const auto minutely = occurrences(
        "BEGIN:VEVENT\r\nUID:h\r\nSUMMARY:m\r\nDTSTART:19950101T000000Z\r\n"
        "DURATION:PT30S\r\nRRULE:FREQ=MINUTELY\r\nEND:VEVENT\r\n");
    ASSERT_EQ(minutely.size(), 1000u);
    EXPECT_EQ(minutely.front(), "2026-03-23T00:00:00Z 2026-03-23T00:00:30Z m");
    EXPECT_EQ(minutely.back(), "2026-03-23T16:39:00Z 2026-03-23T16:39:30Z m");
}

// An end past the years 1 to 9999, or one whose number the parser cannot
// hold, is no end: the event or occurrence lasts as one without DTEND or
// DURATION would (none at all, or its day), and the other events stay.
TEST_F(Recurrence, EndsOutsideTheCalendarYearsAreNoEnds)
{
    const struct {
        const char* lines;
        std::vector<std::string> expected;
    } cases[] = {
        // A public iCalendar library's test calendar holds this duration.
        {"DTSTART:20260325T100000Z\r\nDURATION:P999999999999999999W\r\n",
         {"2026-03-25T10:00:00Z 2026-03-25T10:00:00Z x"}},
        // Read as one week by the parser, which wraps the number.
        {"DTSTART:20260325T100000Z\r\nDURATION:P4294967297W\r\n", {"2026-03-25T10:00:00Z 2026-03-25T10:00:00Z x"}},
        // Nine digits are read, and end far past 9999.
        {"DTSTART:20260325T100000Z\r\nDURATION:PT999999999H\r\n", {"2026-03-25T10:00:00Z 2026-03-25T10:00:00Z x"}},
        {"DTSTART;VALUE=DATE:20260325\r\nDURATION:P999999999W\r\n", {"2026-03-25T00:00:00Z 2026-03-26T00:00:00Z x"}},
        // The first occurrence ends on the last day of 9999, the second a
        // day later.
        {"DTSTART:20260323T120000Z\r\nDURATION:P2912361D\r\nRRULE:FREQ=DAILY;COUNT=2\r\n",
         {"2026-03-23T12:00:00Z 9999-12-31T12:00:00Z x", "2026-03-24T12:00:00Z 2026-03-24T12:00:00Z x"}},
        {"DTSTART;VALUE=DATE:20260323\r\nDURATION:P2912361D\r\nRRULE:FREQ=DAILY;COUNT=2\r\n",
         {"2026-03-23T00:00:00Z 9999-12-31T00:00:00Z x", "2026-03-24T00:00:00Z 2026-03-25T00:00:00Z x"}},
        // A period ending past 9999 has no end of its own; one whose
        // duration the parser cannot hold is no extra date at all.
        {"DTSTART:20260323T090000Z\r\nDURATION:PT1H\r\n"
         "RDATE;VALUE=PERIOD:20260324T090000Z/P999999999W\r\n"
         "RDATE;VALUE=PERIOD:20260325T090000Z/P99999999999W\r\n",
         {"2026-03-23T09:00:00Z 2026-03-23T10:00:00Z x", "2026-03-24T09:00:00Z 2026-03-24T10:00:00Z x"}},
        // An override's own end, likewise.
        {"DTSTART:20260323T090000Z\r\nDURATION:PT1H\r\nRRULE:FREQ=DAILY;COUNT=2\r\nEND:VEVENT\r\n"
         "BEGIN:VEVENT\r\nUID:x\r\nSUMMARY:x\r\nRECURRENCE-ID:20260324T090000Z\r\n"
         "DTSTART:20260324T100000Z\r\nDURATION:P999999999999W\r\n",
         {"2026-03-23T09:00:00Z 2026-03-23T10:00:00Z x", "2026-03-24T10:00:00Z 2026-03-24T10:00:00Z x"}},
    };
    const std::string other = "BEGIN:VEVENT\r\nUID:o\r\nSUMMARY:other\r\nDTSTART:20260326T080000Z\r\nEND:VEVENT\r\n";
    for (const auto& [lines, expected] : cases) {
        std::vector<std::string> withOther = expected;
        withOther.push_back("2026-03-26T08:00:00Z 2026-03-26T08:00:00Z other");
        EXPECT_EQ(occurrences("BEGIN:VEVENT\r\nUID:x\r\nSUMMARY:x\r\n" + std::string(lines) + "END:VEVENT\r\n" + other),
                  withOther)
            << lines;
    }
}

TEST_F(Recurrence, WindowsZoneNamesAreReadThroughCldrUnlessTheFileDefinesThem)
{
    // No VTIMEZONE: the Windows name and its display name mean Berlin (UTC+1
    // before 2026-03-29, UTC+2 after); a file's own VTIMEZONE of that name
    // wins over the table.
    EXPECT_EQ(occurrences("BEGIN:VEVENT\r\nUID:w\r\nSUMMARY:windows\r\n"
                          "DTSTART;TZID=W. Europe Standard Time:20260327T100000\r\n"
                          "DTEND;TZID=W. Europe Standard Time 1:20260327T110000\r\nEND:VEVENT\r\n"
                          "BEGIN:VEVENT\r\nUID:d\r\nSUMMARY:display\r\nDTSTART;TZID=\"(UTC+01:00) Amsterdam, Berlin, "
                          "Bern, Rome, Stockholm, Vienna\":20260329T100000\r\nDURATION:PT1H\r\nEND:VEVENT\r\n"),
              (std::vector<std::string>{"2026-03-27T09:00:00Z 2026-03-27T10:00:00Z windows",
                                        "2026-03-29T08:00:00Z 2026-03-29T09:00:00Z display"}));
    EXPECT_EQ(occurrences("BEGIN:VTIMEZONE\r\nTZID:Pacific Standard Time\r\nBEGIN:STANDARD\r\n"
                          "DTSTART:16010101T000000\r\nTZOFFSETFROM:+0300\r\nTZOFFSETTO:+0300\r\nEND:STANDARD\r\n"
                          "END:VTIMEZONE\r\nBEGIN:VEVENT\r\nUID:p\r\nSUMMARY:own\r\n"
                          "DTSTART;TZID=Pacific Standard Time:20260325T100000\r\nDURATION:PT1H\r\nEND:VEVENT\r\n"),
              (std::vector<std::string>{"2026-03-25T07:00:00Z 2026-03-25T08:00:00Z own"}));
}

// KDE's calendar library hands over a zone it could not match as its offset,
// "UTC-05:00", with a VTIMEZONE that has no observances: the TZID's offset
// counts, quoted or not, for every time of the event, and the rule steps on
// that offset's clocks. A VTIMEZONE of that name with observances still
// says what the file means.
TEST_F(Recurrence, ZonesNamedByTheirOffsetAreReadAsThatOffset)
{
    const std::string emptyZone = "BEGIN:VTIMEZONE\r\nTZID:UTC-05:00\r\nEND:VTIMEZONE\r\n";
    const std::string series =
        "BEGIN:VEVENT\r\nUID:k\r\nSUMMARY:kde\r\n"
        "DTSTART;TZID=\"UTC-05:00\":20260323T210000\r\n"
        "DTEND;TZID=UTC-05:00:20260323T220000\r\n"
        "RRULE:FREQ=WEEKLY;BYDAY=MO,WE,FR\r\n"
        "EXDATE;TZID=\"UTC-05:00\":20260327T210000\r\nEND:VEVENT\r\n";
    const std::vector<std::string> expected{"2026-03-24T02:00:00Z 2026-03-24T03:00:00Z kde",
                                            "2026-03-26T02:00:00Z 2026-03-26T03:00:00Z kde"};
    EXPECT_EQ(occurrences(emptyZone + series), expected);
    EXPECT_EQ(occurrences(series), expected);

    // As KDE's calendar library writes them (Qt 5.15), whole hours without
    // minutes.
    EXPECT_EQ(occurrences("BEGIN:VTIMEZONE\r\nTZID:UTC-05\r\nEND:VTIMEZONE\r\nBEGIN:VTIMEZONE\r\n"
                          "TZID:UTC+05:30\r\nEND:VTIMEZONE\r\nBEGIN:VEVENT\r\nUID:e\r\nSUMMARY:east\r\n"
                          "DTSTART;TZID=UTC-05:20260325T120000\r\nDTEND;TZID=UTC-05:20260325T130000\r\n"
                          "END:VEVENT\r\nBEGIN:VEVENT\r\nUID:i\r\nSUMMARY:india\r\n"
                          "DTSTART;TZID=\"UTC+05:30\":20260325T120000\r\nDTEND;TZID=\"UTC+05:30\":20260325T130000\r\n"
                          "END:VEVENT\r\n"),
              (std::vector<std::string>{"2026-03-25T06:30:00Z 2026-03-25T07:30:00Z india",
                                        "2026-03-25T17:00:00Z 2026-03-25T18:00:00Z east"}));

    EXPECT_EQ(occurrences("BEGIN:VEVENT\r\nUID:i\r\nSUMMARY:india\r\nDTSTART;TZID=\"UTC+05:30\":20260325T120000\r\n"
                          "DURATION:PT1H\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:g\r\nSUMMARY:gmt\r\n"
                          "DTSTART;TZID=\"GMT+01:00\":20260325T120000\r\nDURATION:PT1H\r\nEND:VEVENT\r\n"),
              (std::vector<std::string>{"2026-03-25T06:30:00Z 2026-03-25T07:30:00Z india",
                                        "2026-03-25T11:00:00Z 2026-03-25T12:00:00Z gmt"}));

    EXPECT_EQ(occurrences("BEGIN:VTIMEZONE\r\nTZID:UTC-05:00\r\nBEGIN:STANDARD\r\nDTSTART:16010101T000000\r\n"
                          "TZOFFSETFROM:+0300\r\nTZOFFSETTO:+0300\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
                          "BEGIN:VEVENT\r\nUID:o\r\nSUMMARY:own\r\nDTSTART;TZID=\"UTC-05:00\":20260325T120000\r\n"
                          "DURATION:PT1H\r\nEND:VEVENT\r\n"),
              (std::vector<std::string>{"2026-03-25T09:00:00Z 2026-03-25T10:00:00Z own"}));
}

// A VTIMEZONE without observances says nothing about its clocks: a TZID
// only it knows is read as unknown (the local zone), not as UTC.
TEST_F(Recurrence, ZoneWithoutObservancesCountsAsAbsent)
{
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    EXPECT_EQ(occurrences("BEGIN:VTIMEZONE\r\nTZID:Custom\r\nEND:VTIMEZONE\r\n"
                          "BEGIN:VEVENT\r\nUID:c\r\nSUMMARY:custom\r\nDTSTART;TZID=Custom:20260325T120000\r\n"
                          "DURATION:PT1H\r\nEND:VEVENT\r\n"),
              (std::vector<std::string>{"2026-03-25T11:00:00Z 2026-03-25T12:00:00Z custom"}));
}

}  // namespace
