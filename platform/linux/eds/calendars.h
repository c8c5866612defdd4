#pragma once
// The calendars the desktop's calendar service keeps (local calendars,
// subscriptions, online accounts), read through its own client library.

#include <vector>

#include "platform/calendar.h"

namespace platform::eds {

// Whether the service's source registry runs on the session bus or the bus
// can start it. Asks the bus daemon only: starts nothing, loads nothing.
bool reachable();

// The longest a query waits for the service: starting it, opening each
// calendar and expanding its events. What has not come by then is left out.
inline constexpr double QUERY_TIME_LIMIT_SECONDS = 10;

// Appends the occurrences touching [from, to) of every enabled calendar
// (the calendar and every source above it enabled): calendars in
// display-name order, each calendar's occurrences in time order. Each
// calendar is read as the service holds it (it keeps remote calendars in
// step on its own), without waiting for its server. A calendar that cannot
// be opened adds nothing; nothing is changed in the service.
void appendEventsInWindow(Date from, Date to, std::vector<EKEvent>& events);

}  // namespace platform::eds
