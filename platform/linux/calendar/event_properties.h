#pragma once
// The properties of a VEVENT that every one of its occurrences shares.

#include <libical/ical.h>

#include <string>

#include "platform/calendar.h"
#include "platform/linux/calendar/calendar_folders.h"

namespace platform::vdir {

// Everything but the times: the UID (or the fallback identifier when the
// event has none), SUMMARY, LOCATION, URL, DESCRIPTION, the attendees, the
// organizer and the calendar.
platform::EKEvent eventProperties(icalcomponent* event, const CalendarFolder& folder,
                                  const std::string& fallbackIdentifier);

}  // namespace platform::vdir
