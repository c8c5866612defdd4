#pragma once
// When an event starts and how long it lasts, from DTSTART with DTEND or
// DURATION, in the frame its TZID names.

#include <libical/ical.h>

#include <optional>

#include "platform/calendar.h"
#include "platform/linux/calendar/ical/time_frame.h"

namespace platform::ical {

// The frame of a time property's value: UTC for a time ending in Z, the
// local zone for a date or a floating time, else the frame its TZID names
// (frameOfZoneName; the local zone when nothing knows the name).
TimeFrame frameOf(icalproperty* property, const icaltimetype& value, icalcomponent* calendar);

// One start of an event or of an occurrence.
struct Start {
    icaltimetype wallClock;  // floating, in the frame
    TimeFrame frame;
    platform::Date instant;
    std::optional<platform::Date> end;  // an RDATE period's own end
};

// How long an event lasts: whole days on the clocks of its start (an
// all-day event's days, a DURATION's days and weeks), then exact seconds
// (a DURATION's hours, minutes and seconds, or the time from DTSTART to
// DTEND). A day across a clock change lasts 23 or 25 hours; a DTEND is an
// instant, so every occurrence of a series lasts as long as the first.
struct Length {
    long days = 0;
    double seconds = 0;
};

// A DURATION as days and seconds; a negative one is no length at all.
Length lengthOf(const icaldurationtype& duration);

// The instant the length ends, counted from the start; nothing when that
// falls past the years a calendar can write (inCalendarYears).
std::optional<platform::Date> endAfter(const Start& start, const Length& length);

// An end (DTEND, DURATION, an RDATE period's end) that cannot be read or
// that ends outside the years 1 to 9999 is invalid, and an event or
// occurrence is then read as if it had none: an all-day one lasts its day,
// any other none at all (its end is its start).
struct EventTiming {
    Start start;
    bool allDay = false;
    Length length;  // all-day events: whole days only

    // The occurrence's own end, else its start plus the event's length,
    // else its end as if the event had none; always in the calendar years.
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
