#include "platform/linux/calendar/ical/event_timing.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/linux/calendar/ical/libical.h"
#include "platform/linux/calendar/ical/windows_zone_names.h"
#include "platform/linux/calendar/ical/zones.h"

namespace platform::ical {
namespace {

constexpr double SECONDS_PER_DAY = 86400;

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

}  // namespace

TimeFrame frameOf(icalproperty* property, const icaltimetype& value, icalcomponent* calendar)
{
    if (value.is_date) return TimeFrame::local();
    if (libical::icaltime_is_utc(value)) return TimeFrame::utc();
    icalparameter* parameter = libical::icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
    const char* tzid = parameter ? libical::icalparameter_get_tzid(parameter) : nullptr;
    if (tzid && tzid[0]) {
        if (icaltimezone* zone = systemZone(tzid)) return TimeFrame::zone(zone);
        if (calendar) {
            if (icaltimezone* zone = libical::icalcomponent_get_timezone(calendar, tzid)) return TimeFrame::zone(zone);
        }
        // Windows names ("W. Europe Standard Time") only when the file does
        // not say what it means by them.
        for (std::string_view name : windowsZoneNames(tzid)) {
            if (icaltimezone* zone = systemZone(std::string(name))) return TimeFrame::zone(zone);
        }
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

platform::Date EventTiming::endOf(const Start& occurrence) const
{
    if (occurrence.end) return std::max(*occurrence.end, occurrence.instant);
    if (!allDay) return occurrence.instant + lengthSeconds;
    icaltimetype end = occurrence.wallClock;
    libical::icaltime_adjust(&end, static_cast<int>(lengthDays), 0, 0, 0);
    return occurrence.frame.instant(end).value_or(occurrence.instant + lengthDays * SECONDS_PER_DAY);
}

double EventTiming::reachSeconds() const
{
    // A day more for all-day events, whose days follow the local clock.
    return allDay ? (lengthDays + 1) * SECONDS_PER_DAY : lengthSeconds;
}

std::optional<EventTiming> eventTiming(icalcomponent* event, icalcomponent* calendar)
{
    icalproperty* startProperty = libical::icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
    if (!startProperty) return std::nullopt;
    const icaltimetype startValue = libical::icalproperty_get_dtstart(startProperty);
    auto start = startOf(startProperty, startValue, calendar);
    if (!start) return std::nullopt;

    EventTiming timing{*start, startValue.is_date != 0};
    if (icalproperty* endProperty = libical::icalcomponent_get_first_property(event, ICAL_DTEND_PROPERTY)) {
        const icaltimetype endValue = libical::icalproperty_get_dtend(endProperty);
        if (timing.allDay && endValue.is_date) {
            timing.lengthDays = daysBetween(startValue, endValue);
        } else if (auto end = startOf(endProperty, endValue, calendar)) {
            timing.lengthSeconds = end->instant - start->instant;
            timing.lengthDays = static_cast<long>(std::ceil(timing.lengthSeconds / SECONDS_PER_DAY));
        }
    } else if (icalproperty* durationProperty =
                   libical::icalcomponent_get_first_property(event, ICAL_DURATION_PROPERTY)) {
        const icaldurationtype duration = libical::icalproperty_get_duration(durationProperty);
        timing.lengthSeconds = libical::icaldurationtype_as_int(duration);
        timing.lengthDays = static_cast<long>(std::ceil(timing.lengthSeconds / SECONDS_PER_DAY));
    } else if (timing.allDay) {
        timing.lengthDays = 1;
    }
    // An end before the start is read as no length at all.
    timing.lengthSeconds = std::max(timing.lengthSeconds, 0.0);
    timing.lengthDays = std::max(timing.lengthDays, 0L);
    return timing;
}

}  // namespace platform::ical
