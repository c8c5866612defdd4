#pragma once
// The events of one calendar file that touch a window.

#include <string>
#include <vector>

#include "platform/calendar.h"
#include "platform/linux/calendar/calendar_folders.h"
#include "platform/linux/calendar/occurrences.h"

namespace platform::vdir {

// Appends the events and occurrences of the iCalendar text that touch
// [from, to), in time order, expanding rules with the query's steps. Text
// the parser cannot read adds nothing.
void appendEventsInWindow(const std::string& text, const CalendarFolder& folder, const std::string& fallbackIdentifier,
                          platform::Date from, platform::Date to, RuleSteps& steps,
                          std::vector<platform::EKEvent>& events);

// The same, for a query of one file.
void appendEventsInWindow(const std::string& text, const CalendarFolder& folder, const std::string& fallbackIdentifier,
                          platform::Date from, platform::Date to, std::vector<platform::EKEvent>& events);

}  // namespace platform::vdir
