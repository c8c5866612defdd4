#pragma once
// The calendars the desktop's calendar service keeps (local calendars,
// subscriptions, online accounts), read through its own client library.

#include "platform/calendar.h"
#include "platform/linux/calendar/source/calendar_source.h"

namespace platform::eds {

// Whether the service's source registry runs on the session bus or the bus
// can start it. Asks the bus daemon only: starts nothing, loads nothing.
bool reachable();

// Readable when reachable() and the client libraries are installed. Its
// events: every enabled calendar's (the
// calendar and every source above it enabled), calendars in display-name
// order, each read as the service holds it (it keeps remote calendars in
// step on its own), without waiting for its server. The service hands over
// a calendar's events as components; the one occurrence engine (ical/)
// expands them, so a calendar gives the records a file holding the same
// events gives. Calendars are read side by side, each whole into a
// selection of its own that a calendar finished by the deadline hands to
// the query's; at the deadline the rest are cancelled and left out. A
// calendar that cannot be opened adds nothing; nothing is changed in the
// service. Prepared for a query by making sure the libraries' messages go
// nowhere and that they find the session bus the helper found.
class ServiceSource final : public source::CalendarSource {
public:
    bool readable() const override;
    bool prepareRead() const override;
    void addEventsInWindow(Date from, Date to, std::size_t position, source::Clock::time_point deadline,
                           selection::EarliestOccurrences& earliest) const override;
};

}  // namespace platform::eds
