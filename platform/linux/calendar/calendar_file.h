#pragma once
// The events of one calendar file that touch a window.

#include <string>
#include <vector>

#include "platform/calendar.h"
#include "platform/linux/calendar/calendar_folders.h"

namespace linux_calendar {

// Appends the events and occurrences of the iCalendar text that touch
// [from, to), in time order. Text the parser cannot read adds nothing.
void appendEventsInWindow(const std::string& text, const CalendarFolder& folder,
                          const std::string& fallbackIdentifier, platform::Date from, platform::Date to,
                          std::vector<platform::EKEvent>& events);

}  // namespace linux_calendar
