// An event's identifier is its UID exactly as written: UIDs that differ only
// by blanks at their ends name different events, never revisions of one.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "calendar/iso_time.h"
#include "platform/linux/calendar/ical/window_events.h"

namespace {

constexpr double WEEK_START = 1774224000;  // 2026-03-23T00:00:00Z

// "[id] start title" of each event in the window.
std::vector<std::string> listed(const std::string& events)
{
    const std::string text =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Talvenor Tests//Ids//EN\r\n" + events + "END:VCALENDAR\r\n";
    platform::ical::CalendarContext context{std::make_shared<platform::EKCalendar>(), {}};
    platform::selection::EarliestOccurrences earliest(100);
    platform::ical::addEventsInWindow(text, context, "fallback", WEEK_START, WEEK_START + 7 * 86400, {}, earliest);
    std::vector<std::string> lines;
    for (const auto& event : earliest.events()) {
        lines.push_back("[" + event.calendarItemIdentifier + "] " + isoFormatter().stringFromDate(*event.startDate) +
                        " " + event.title.value_or("-"));
    }
    return lines;
}

TEST(Identifiers, TrailingBlankOfUidIsKept)
{
    // The second event is not a later revision of the first (its SEQUENCE
    // would make it win), and each override replaces an occurrence of its
    // own series only.
    EXPECT_EQ(listed("BEGIN:VEVENT\r\nUID:only-dst@example.com\r\nSUMMARY:plain\r\n"
                     "DTSTART:20260323T090000Z\r\nDURATION:PT1H\r\nRRULE:FREQ=DAILY;COUNT=2\r\nEND:VEVENT\r\n"
                     "BEGIN:VEVENT\r\nUID:only-dst@example.com \r\nSEQUENCE:3\r\nSUMMARY:blank\r\n"
                     "DTSTART:20260323T100000Z\r\nDURATION:PT1H\r\nRRULE:FREQ=DAILY;COUNT=2\r\nEND:VEVENT\r\n"
                     "BEGIN:VEVENT\r\nUID:only-dst@example.com \r\nSUMMARY:blank moved\r\n"
                     "RECURRENCE-ID:20260324T100000Z\r\nDTSTART:20260324T120000Z\r\nDURATION:PT1H\r\nEND:VEVENT\r\n"),
              (std::vector<std::string>{
                  "[only-dst@example.com] 2026-03-23T09:00:00Z plain",
                  "[only-dst@example.com ] 2026-03-23T10:00:00Z blank",
                  "[only-dst@example.com] 2026-03-24T09:00:00Z plain",
                  "[only-dst@example.com ] 2026-03-24T12:00:00Z blank moved",
              }));
}

}  // namespace
