// iCalendar's rules for times around clock changes, through the one
// occurrence engine: the same cases read in a zone of the system database,
// in the same zone described by the file's own VTIMEZONE, and as floating
// times in that zone as the local one must all give the same instants.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "calendar/iso_time.h"
#include "platform/linux/calendar/ical/window_events.h"

namespace {

// Both zones' rules as they stand since 2007, the years the cases use.
const std::string BERLIN_RULES =
    "BEGIN:VTIMEZONE\r\nTZID:Berlin Rules\r\n"
    "BEGIN:DAYLIGHT\r\nDTSTART:19810329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
    "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\n"
    "BEGIN:STANDARD\r\nDTSTART:19961027T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
    "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
const std::string NEW_YORK_RULES =
    "BEGIN:VTIMEZONE\r\nTZID:New York Rules\r\n"
    "BEGIN:DAYLIGHT\r\nDTSTART:20070311T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\n"
    "TZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nEND:DAYLIGHT\r\n"
    "BEGIN:STANDARD\r\nDTSTART:20071104T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\n"
    "TZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";

enum class Zone { Berlin, NewYork };

struct Case {
    const char* name;
    Zone zone;
    // Event lines; "@" stands where a time's zone goes (";TZID=..." or
    // nothing, for a floating time).
    const char* lines;
    const char* windowStart;            // YYYYMMDD, a week from its midnight UTC
    std::vector<std::string> expected;  // "start end" of each occurrence, UTC
};

const Case CASES[] = {
    // RFC 5545 3.3.5: "TZID=America/New_York:20070311T023000 indicates March
    // 11, 2007 at 3:30 A.M. EDT (UTC-04:00)".
    {"time in the spring gap takes the offset before it",
     Zone::NewYork,
     "DTSTART@:20070311T023000\r\nDURATION:PT1H\r\n",
     "20070310",
     {"2007-03-11T07:30:00Z 2007-03-11T08:30:00Z"}},
    // RFC 5545 3.3.5: "TZID=America/New_York:20071104T013000 indicates
    // November 4, 2007 at 1:30 A.M. EDT (UTC-04:00)".
    {"repeated time is its first showing",
     Zone::NewYork,
     "DTSTART@:20071104T013000\r\nDURATION:PT1H\r\n",
     "20071103",
     {"2007-11-04T05:30:00Z 2007-11-04T06:30:00Z"}},
    {"DTEND across the spring change is an instant",
     Zone::Berlin,
     "DTSTART@:20260329T013000\r\nDTEND@:20260329T033000\r\n",
     "20260328",
     {"2026-03-29T00:30:00Z 2026-03-29T01:30:00Z"}},
    {"DTEND across the autumn change is an instant",
     Zone::Berlin,
     "DTSTART@:20261025T013000\r\nDTEND@:20261025T033000\r\n",
     "20261024",
     {"2026-10-24T23:30:00Z 2026-10-25T02:30:00Z"}},
    // RFC 5545 3.3.6: the duration of a day depends on its position in the
    // calendar; a day across the change lasts 23 or 25 hours.
    {"P1D ends at the same clock time in spring",
     Zone::Berlin,
     "DTSTART@:20260328T090000\r\nDURATION:P1D\r\n",
     "20260327",
     {"2026-03-28T08:00:00Z 2026-03-29T07:00:00Z"}},
    {"P1D ends at the same clock time in autumn",
     Zone::Berlin,
     "DTSTART@:20261024T090000\r\nDURATION:P1D\r\n",
     "20261023",
     {"2026-10-24T07:00:00Z 2026-10-25T08:00:00Z"}},
    {"PT24H lasts 24 hours",
     Zone::Berlin,
     "DTSTART@:20260328T090000\r\nDURATION:PT24H\r\n",
     "20260327",
     {"2026-03-28T08:00:00Z 2026-03-29T08:00:00Z"}},
    // RFC 5545 3.3.6: "the number of days MUST be added first, followed by
    // the number of hours": a day to Monday's midnight, then five hours.
    {"days are added before hours",
     Zone::Berlin,
     "DTSTART@:20260329T000000\r\nDURATION:P1DT5H\r\n",
     "20260328",
     {"2026-03-28T23:00:00Z 2026-03-30T03:00:00Z"}},
    // RFC 5545 3.3.6's "P7W": weeks are whole days too.
    {"weeks are nominal",
     Zone::Berlin,
     "DTSTART@:20260301T090000\r\nDURATION:P7W\r\n",
     "20260323",
     {"2026-03-01T08:00:00Z 2026-04-19T07:00:00Z"}},
    // RFC 5545 3.8.5.3: with DURATION every occurrence gets the same
    // nominal duration, "more or less than 24 hours on a day where a time
    // zone shift occurs".
    {"series with DURATION keeps the nominal length",
     Zone::Berlin,
     "DTSTART@:20260328T090000\r\nDURATION:P1D\r\nRRULE:FREQ=DAILY;COUNT=3\r\n",
     "20260327",
     {"2026-03-28T08:00:00Z 2026-03-29T07:00:00Z", "2026-03-29T07:00:00Z 2026-03-30T07:00:00Z",
      "2026-03-30T07:00:00Z 2026-03-31T07:00:00Z"}},
    // RFC 5545 3.8.5.3: with DTEND "the same exact duration will apply to
    // all the members".
    {"series with DTEND keeps the exact length",
     Zone::Berlin,
     "DTSTART@:20260328T013000\r\nDTEND@:20260328T033000\r\nRRULE:FREQ=DAILY;COUNT=3\r\n",
     "20260327",
     {"2026-03-28T00:30:00Z 2026-03-28T02:30:00Z", "2026-03-29T00:30:00Z 2026-03-29T02:30:00Z",
      "2026-03-29T23:30:00Z 2026-03-30T01:30:00Z"}},
    {"series occurrence in the gap takes the offset before it",
     Zone::Berlin,
     "DTSTART@:20260328T023000\r\nDURATION:PT1H\r\nRRULE:FREQ=DAILY;COUNT=3\r\n",
     "20260327",
     {"2026-03-28T01:30:00Z 2026-03-28T02:30:00Z", "2026-03-29T01:30:00Z 2026-03-29T02:30:00Z",
      "2026-03-30T00:30:00Z 2026-03-30T01:30:00Z"}},
    {"RDATE period with a nominal day",
     Zone::Berlin,
     "DTSTART@:20260327T090000\r\nDURATION:PT1H\r\nRDATE;VALUE=PERIOD@:20260328T090000/P1D\r\n",
     "20260327",
     {"2026-03-27T08:00:00Z 2026-03-27T09:00:00Z", "2026-03-28T08:00:00Z 2026-03-29T07:00:00Z"}},
};

// How a case's zone is named: by the system database, by a VTIMEZONE in
// the file, or not at all with that zone as the machine's.
enum class Path { SystemZone, FileZone, LocalZone };

std::string replacedAll(std::string text, const std::string& mark, const std::string& by)
{
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size())) {
        text.replace(at, mark.size(), by);
    }
    return text;
}

double midnightUtc(const std::string& day)
{
    std::tm fields{};
    fields.tm_year = std::stoi(day.substr(0, 4)) - 1900;
    fields.tm_mon = std::stoi(day.substr(4, 2)) - 1;
    fields.tm_mday = std::stoi(day.substr(6, 2));
    return static_cast<double>(timegm(&fields));
}

class TimeRules : public testing::TestWithParam<Path> {
protected:
    void TearDown() override
    {
        ::unsetenv("TZ");
        ::tzset();
    }

    static std::vector<std::string> occurrences(const Case& rule, Path path)
    {
        const bool berlin = rule.zone == Zone::Berlin;
        std::string zoneParameter;
        std::string vtimezone;
        ::setenv("TZ", "UTC", 1);
        switch (path) {
        case Path::SystemZone: zoneParameter = berlin ? ";TZID=Europe/Berlin" : ";TZID=America/New_York"; break;
        case Path::FileZone:
            zoneParameter = berlin ? ";TZID=Berlin Rules" : ";TZID=New York Rules";
            vtimezone = berlin ? BERLIN_RULES : NEW_YORK_RULES;
            break;
        case Path::LocalZone: ::setenv("TZ", berlin ? "Europe/Berlin" : "America/New_York", 1); break;
        }
        ::tzset();
        const std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Talvenor Tests//Rules//EN\r\n" +
                                 vtimezone + "BEGIN:VEVENT\r\nUID:rule\r\n" +
                                 replacedAll(rule.lines, "@", zoneParameter) + "END:VEVENT\r\nEND:VCALENDAR\r\n";
        platform::ical::CalendarContext context{std::make_shared<platform::EKCalendar>(), {}};
        platform::selection::EarliestOccurrences earliest(1000);
        const double from = midnightUtc(rule.windowStart);
        platform::ical::addEventsInWindow(text, context, "rule", from, from + 7 * 86400, {}, earliest);
        std::vector<std::string> lines;
        for (const auto& event : earliest.events()) {
            lines.push_back(isoFormatter().stringFromDate(*event.startDate) + " " +
                            isoFormatter().stringFromDate(*event.endDate));
        }
        return lines;
    }
};

TEST_P(TimeRules, ClockChangesAndDurations)
{
    for (const Case& rule : CASES) EXPECT_EQ(occurrences(rule, GetParam()), rule.expected) << rule.name;
}

INSTANTIATE_TEST_SUITE_P(Zones, TimeRules, testing::Values(Path::SystemZone, Path::FileZone, Path::LocalZone),
                         [](const testing::TestParamInfo<Path>& info) {
                             switch (info.param) {
                             case Path::SystemZone: return std::string("SystemZone");
                             case Path::FileZone: return std::string("FileZone");
                             case Path::LocalZone: return std::string("LocalZone");
                             }
                             return std::string();
                         });

}  // namespace
