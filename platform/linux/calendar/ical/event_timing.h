#pragma once
// When an event starts and how long it lasts, from DTSTART with DTEND or
// DURATION, in the frame its TZID names.

#include <libical/ical.h>

#include <optional>

#include "platform/calendar.h"
#include "platform/linux/calendar/ical/time_frame.h"

namespace platform::ical {

// The frame of a time property's value: UTC for a time ending in Z, the
// local zone for a date or a floating time, else the zone of its TZID from
// the system database or the calendar's VTIMEZONE (the local zone when
// neither knows it).
TimeFrame frameOf(icalproperty* property, const icaltimetype& value, icalcomponent* calendar);

// One start of an event or of an occurrence.
struct Start {
    icaltimetype wallClock;  // floating, in the frame
    TimeFrame frame;
    platform::Date instant;
    std::optional<platform::Date> end;  // an RDATE period's own end
};

struct EventTiming {
    Start start;
    bool allDay = false;
    long lengthDays = 0;       // all-day events: whole days
    double lengthSeconds = 0;  // other events

    // The occurrence's own end, else its start plus the event's length.
    platform::Date endOf(const Start& occurrence) const;
    // The longest an occurrence lasts, for searching back from a window.
    double reachSeconds() const;
};

// Nothing when the event has no valid DTSTART.
std::optional<EventTiming> eventTiming(icalcomponent* event, icalcomponent* calendar);

// The start given by a property holding a time (DTSTART, RDATE, EXDATE,
// RECURRENCE-ID), read in its own frame.
std::optional<Start> startOf(icalproperty* property, const icaltimetype& value, icalcomponent* calendar);

}  // namespace platform::ical
