#pragma once
// The occurrences of a recurring event that touch a window: its DTSTART,
// every RRULE and RDATE instance, less the EXDATE instances and those that
// an override (a VEVENT with the same UID and a RECURRENCE-ID) replaces.

#include <libical/ical.h>

#include <vector>

#include "platform/calendar.h"
#include "platform/linux/calendar/ical/event_timing.h"

namespace platform::ical {

// At most this many occurrences of one series are listed for a window. They
// are the earliest ones, so no occurrence that could be among the listed
// earliest events of the window is lost, yet a rule repeating every second
// cannot flood the process.
inline constexpr std::size_t MAXIMUM_OCCURRENCES_PER_SERIES = 1000;

// Work of the recurrence iterator left for the rules of one file: its steps
// and the units of a rule's frequency it may pass between occurrences. Each
// costs the library a microsecond or more, so a file of costly rules could
// hold the answer up for minutes; once its work is spent, its rules yield
// no more, and other files keep their own.
struct RuleSteps {
    long left = 50000;
};

// The instants (with their wall-clock times) replaced by overrides.
struct Replaced {
    std::vector<Start> starts;
};

// Starts of the master's occurrences touching [from, to), in time order.
std::vector<Start> occurrencesInWindow(icalcomponent* master, icalcomponent* calendar, const EventTiming& timing,
                                       const Replaced& replaced, platform::Date from, platform::Date to,
                                       RuleSteps& steps);

// Whether an occurrence lasting from start to end touches [from, to).
inline bool touchesWindow(platform::Date start, platform::Date end, platform::Date from, platform::Date to)
{
    return start < to && end > from;
}

}  // namespace platform::ical
