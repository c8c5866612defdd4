#pragma once
// The properties of a VEVENT that every one of its occurrences shares.

#include <libical/ical.h>

#include <string>
#include <string_view>

#include "platform/calendar.h"
#include "platform/linux/calendar/ical/calendar_context.h"

namespace platform::ical {

// Everything but the times: the UID (or the fallback identifier when the
// event has none), SUMMARY, LOCATION, URL, DESCRIPTION, the attendees, the
// organizer and the calendar.
platform::EKEvent eventProperties(icalcomponent* event, const CalendarContext& context,
                                  const std::string& fallbackIdentifier);

// What eventProperties reads of the event, as the parser holds it: events
// of one calendar with equal keys have equal properties but for a missing
// UID's fallback. For sharing one reading among copies of an event that
// differ only in their times.
std::string propertiesKey(icalcomponent* event);

// Appends a part to a key, so that no two sequences of parts give one key.
void appendKeyPart(std::string& key, std::string_view part);

}  // namespace platform::ical
