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
// How long a calendar's backend may take to reach its server before its
// stored copy is read instead.
inline constexpr unsigned CONNECT_WAIT_SECONDS = 2;

// Appends the occurrences touching [from, to) of every enabled calendar
// (the calendar and every source above it enabled): calendars in
// display-name order, each calendar's occurrences in time order. A
// calendar that cannot be opened adds nothing; nothing is changed in the
// service.
void appendEventsInWindow(Date from, Date to, std::vector<EKEvent>& events);

}  // namespace platform::eds
