#include "platform/linux/calendar/ical/event_timing.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/linux/calendar/ical/libical.h"
#include "platform/linux/calendar/ical/zones.h"

namespace platform::ical {
namespace {

constexpr double SECONDS_PER_DAY = 86400;
// More days than lie between the first and the last time a calendar can
// write: a longer length ends past them all the same.
constexpr long MAXIMUM_DAYS = 10000L * 366;

icaltimetype floating(icaltimetype time)
{
    time.zone = nullptr;
    return time;
}

long daysBetween(const icaltimetype& from, const icaltimetype& to)
{
    icaltimetype a = from;
    icaltimetype b = to;
    a.is_date = b.is_date = 1;
    a.zone = b.zone = nullptr;
    return static_cast<long>(std::lround(
        static_cast<double>(libical::icaltime_as_timet(b) - libical::icaltime_as_timet(a)) / SECONDS_PER_DAY));
}

// How long an event without an end lasts.
Length noEnd(bool allDay) { return allDay ? Length{1, 0} : Length{}; }

// The length DTEND or DURATION gives, the first of them that can be read.
std::optional<Length> givenLength(icalcomponent* event, const EventTiming& timing, const icaltimetype& startValue,
                                  icalcomponent* calendar)
{
    std::optional<Length> length;
    if (icalproperty* endProperty = libical::icalcomponent_get_first_property(event, ICAL_DTEND_PROPERTY)) {
        const icaltimetype endValue = libical::icalproperty_get_dtend(endProperty);
        if (timing.allDay && endValue.is_date) {
            if (TimeFrame::local().instant(endValue)) length = Length{daysBetween(startValue, endValue), 0};
        } else if (auto end = startOf(endProperty, endValue, calendar)) {
            length = Length{0, end->instant - timing.start.instant};
        }
    }
    if (!length) {
        if (icalproperty* durationProperty = libical::icalcomponent_get_first_property(event, ICAL_DURATION_PROPERTY)) {
            length = lengthOf(libical::icalproperty_get_duration(durationProperty));
        }
    }
    if (!length) return std::nullopt;
    // An end before the start is read as no length at all.
    length->seconds = std::max(length->seconds, 0.0);
    length->days = std::max(length->days, 0L);
    if (timing.allDay) {
        // All-day events last whole days: a part of a day counts as one.
        length->days += static_cast<long>(std::ceil(length->seconds / SECONDS_PER_DAY));
        length->seconds = 0;
    }
    return length;
}

}  // namespace

TimeFrame frameOf(icalproperty* property, const icaltimetype& value, icalcomponent* calendar)
{
    if (value.is_date) return TimeFrame::local();
    if (libical::icaltime_is_utc(value)) return TimeFrame::utc();
    icalparameter* parameter = libical::icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
    const char* tzid = parameter ? libical::icalparameter_get_tzid(parameter) : nullptr;
    if (tzid) {
        if (auto frame = frameOfZoneName(tzid, calendar)) return *frame;
    }
    return TimeFrame::local();
}

std::optional<Start> startOf(icalproperty* property, const icaltimetype& value, icalcomponent* calendar)
{
    const TimeFrame frame = frameOf(property, value, calendar);
    const icaltimetype wall = floating(value);
    auto instant = frame.instant(wall);
    if (!instant) return std::nullopt;
    return Start{wall, frame, *instant, std::nullopt};
}

Length lengthOf(const icaldurationtype& duration)
{
    if (duration.is_neg) return {};
    return {static_cast<long>(duration.weeks) * 7 + duration.days,
            static_cast<double>(duration.hours) * 3600 + static_cast<double>(duration.minutes) * 60 + duration.seconds};
}

std::optional<platform::Date> endAfter(const Start& start, const Length& length)
{
    platform::Date end = start.instant;
    if (length.days > MAXIMUM_DAYS) return std::nullopt;
    if (length.days > 0) {
        // Days first, on the start's clocks, then the exact part. Clocks the
        // library cannot read that far ahead count days of 24 hours.
        icaltimetype dayEnd = start.wallClock;
        libical::icaltime_adjust(&dayEnd, static_cast<int>(length.days), 0, 0, 0);
        end = start.frame.instant(dayEnd).value_or(start.instant + static_cast<double>(length.days) * SECONDS_PER_DAY);
    }
    end += length.seconds;
    if (!inCalendarYears(end)) return std::nullopt;
    return end;
}

platform::Date EventTiming::endOf(const Start& occurrence) const
{
    if (occurrence.end) return std::max(*occurrence.end, occurrence.instant);
    if (auto end = endAfter(occurrence, length)) return *end;
    // A last day of 9999 has no end of its day to show either.
    return endAfter(occurrence, noEnd(allDay)).value_or(occurrence.instant);
}

double EventTiming::reachSeconds() const
{
    // A day more for days on the clocks, which a clock change or the local
    // zone's offset may stretch.
    const double days = length.days > 0 ? static_cast<double>(length.days) + 1 : 0;
    return days * SECONDS_PER_DAY + length.seconds;
}

std::optional<EventTiming> eventTiming(icalcomponent* event, icalcomponent* calendar)
{
    icalproperty* startProperty = libical::icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
    if (!startProperty) return std::nullopt;
    const icaltimetype startValue = libical::icalproperty_get_dtstart(startProperty);
    auto start = startOf(startProperty, startValue, calendar);
    if (!start) return std::nullopt;

    EventTiming timing{*start, startValue.is_date != 0, {}};
    auto length = givenLength(event, timing, startValue, calendar);
    if (!length || !endAfter(timing.start, *length)) length = noEnd(timing.allDay);
    timing.length = *length;
    return timing;
}

}  // namespace platform::ical
