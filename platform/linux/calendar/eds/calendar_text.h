#pragma once
// One of the service's calendars as the text of a calendar file holding
// the same events, so that the occurrence engine reads it exactly as it
// reads a file of the vdir store.

#include <optional>
#include <string>

#include "platform/calendar.h"
#include "platform/linux/calendar/eds/libraries.h"

namespace platform::eds {

// The calendar's VEVENTs that may touch the window [from, to) (series with
// all their overrides; the service also keeps tasks and journal entries in
// an events calendar, and those are left out), in UID order, inside one
// VCALENDAR with the service's VTIMEZONE of each zone they name that the
// system's zone database lacks. Nothing when the service does not answer.
std::optional<std::string> calendarText(ECalClient* client, platform::Date from, platform::Date to,
                                        GCancellable* cancellable);

}  // namespace platform::eds
