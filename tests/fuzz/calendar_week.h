#pragma once
// The week the calendar fuzz targets read their inputs over, on a local
// clock that changes to summer time inside it, and what every listing they
// read must hold.

#include <cstdlib>
#include <vector>

#include "platform/calendar.h"
#include "platform/linux/calendar/ical/time_frame.h"

namespace fuzz_test {

inline constexpr double WEEK_START = 1774224000;  // 2026-03-23T00:00:00Z
inline constexpr double WEEK_END = WEEK_START + 7 * 86400;

// Sets the local zone, once, before the first input is read.
inline void useBerlinClock()
{
    static const bool set = ::setenv("TZ", "Europe/Berlin", 1) == 0;
    (void)set;
}

// Every listed time lies in the years 1 to 9999, each end no earlier than
// its start, whatever the input.
inline void checkListedTimes(const std::vector<platform::EKEvent>& events)
{
    for (const auto& event : events) {
        if (!event.startDate || !event.endDate || !platform::ical::inCalendarYears(*event.startDate) ||
            !platform::ical::inCalendarYears(*event.endDate) || *event.endDate < *event.startDate) {
            std::abort();
        }
    }
}

}  // namespace fuzz_test
