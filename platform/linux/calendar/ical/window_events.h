#pragma once
// The events of one calendar text or of its parsed components that touch a
// window, with recurring events expanded by the one occurrence engine.

#include <libical/ical.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/calendar.h"
#include "platform/linux/calendar/ical/calendar_context.h"
#include "platform/linux/calendar/ical/calendar_parse.h"
#include "platform/linux/calendar/selection/earliest_occurrences.h"

namespace platform::ical {

// Offers every event and occurrence of the components (top-level ones as
// parsedComponents gives them: calendars or bare VEVENTs) that touches
// [from, to) to the selection, at places of `first`'s source and group,
// numbered in the order they are found. Where one VEVENT revises another
// (same UID and RECURRENCE-ID), only the latest revision counts. An event
// without a UID is identified by the fallback identifier. The components'
// rules share a bounded number of steps, so a costly text can lose only its
// own occurrences.
void addEventsInWindow(const std::vector<Component>& components, const CalendarContext& context,
                       const std::string& fallbackIdentifier, platform::Date from, platform::Date to,
                       selection::Place first, selection::EarliestOccurrences& earliest);

// The same for an iCalendar text; text the parser cannot read adds nothing.
void addEventsInWindow(std::string_view text, const CalendarContext& context, const std::string& fallbackIdentifier,
                       platform::Date from, platform::Date to, selection::Place first,
                       selection::EarliestOccurrences& earliest);

}  // namespace platform::ical
