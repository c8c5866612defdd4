#include "platform/linux/calendar/ical/time_frame.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "platform/linux/calendar/ical/libical.h"

namespace platform::ical {
namespace {

constexpr std::int64_t SECONDS_PER_DAY = 86400;
// How far from a wall-clock time the offsets on either side of a clock
// change near it are read: clock changes are far more than a day apart,
// and the offsets and gaps they make are shorter than a day.
constexpr std::int64_t OFFSET_PROBE_SECONDS = SECONDS_PER_DAY;

std::tm brokenDown(std::time_t seconds, bool local)
{
    std::tm fields{};
    if (local) {
        localtime_r(&seconds, &fields);
    } else {
        gmtime_r(&seconds, &fields);
    }
    return fields;
}

icaltimetype floatingTime(const std::tm& fields)
{
    icaltimetype time = libical::icaltime_null_time();
    time.year = fields.tm_year + 1900;
    time.month = fields.tm_mon + 1;
    time.day = fields.tm_mday;
    time.hour = fields.tm_hour;
    time.minute = fields.tm_min;
    time.second = fields.tm_sec;
    return time;
}

// The time's fields counted as seconds since 1970 on a clock that never
// changes (a date counts from its midnight); fields out of their range
// carry over.
std::int64_t wallSeconds(const icaltimetype& time)
{
    std::tm fields{};
    fields.tm_year = time.year - 1900;
    fields.tm_mon = time.month - 1;
    fields.tm_mday = time.day;
    if (!time.is_date) {
        fields.tm_hour = time.hour;
        fields.tm_min = time.minute;
        fields.tm_sec = time.second;
    }
    return timegm(&fields);
}

icaltimetype utcFields(std::int64_t instant)
{
    return floatingTime(brokenDown(static_cast<std::time_t>(instant), false));
}

// The whole seconds of an instant, held to the years a calendar file can
// write (1 to 9999): a window far in the future (its seconds beyond what
// time_t holds) reads as the end of those years, and no conversion can
// overflow.
std::time_t checkedSeconds(platform::Date instant)
{
    if (std::isnan(instant)) return 0;
    return static_cast<std::time_t>(
        std::floor(std::clamp(instant, EARLIEST_CALENDAR_INSTANT, LATEST_CALENDAR_INSTANT)));
}

}  // namespace

TimeFrame TimeFrame::utc() { return {Kind::Utc, nullptr}; }
TimeFrame TimeFrame::local() { return {Kind::Local, nullptr}; }
TimeFrame TimeFrame::zone(icaltimezone* zone) { return {Kind::Zone, zone}; }
TimeFrame TimeFrame::offset(long secondsEast) { return {Kind::Offset, nullptr, secondsEast}; }

long TimeFrame::offsetAt(std::int64_t instant) const
{
    switch (kind) {
    case Kind::Utc: return 0;
    case Kind::Offset: return fixedOffset;
    case Kind::Local: return brokenDown(static_cast<std::time_t>(instant), true).tm_gmtoff;
    case Kind::Zone: {
        icaltimetype fields = utcFields(instant);
        int daylight = 0;
        return libical::icaltimezone_get_utc_offset_of_utc_time(namedZone, &fields, &daylight);
    }
    }
    return 0;
}

std::optional<platform::Date> TimeFrame::instant(const icaltimetype& time) const
{
    const std::optional<std::int64_t> seconds = instantSeconds(time);
    if (!seconds || !inCalendarYears(static_cast<platform::Date>(*seconds))) return std::nullopt;
    return static_cast<platform::Date>(*seconds);
}

std::optional<std::int64_t> TimeFrame::instantSeconds(const icaltimetype& time) const
{
    if (libical::icaltime_is_null_time(time) || !libical::icaltime_is_valid_time(time)) return std::nullopt;
    if (time.month < 1 || time.month > 12 || time.day < 1 || time.day > 31) return std::nullopt;
    const std::int64_t wall = wallSeconds(time);
    if (kind == Kind::Utc) return wall;
    // The offsets well before and well after the time: equal unless the
    // clocks change near it.
    const long before = offsetAt(wall - OFFSET_PROBE_SECONDS);
    const long after = offsetAt(wall + OFFSET_PROBE_SECONDS);
    const std::int64_t withBefore = wall - before;
    if (before == after) return withBefore;
    const std::int64_t withAfter = wall - after;
    const bool beforeShowsIt = offsetAt(withBefore) == before;
    const bool afterShowsIt = offsetAt(withAfter) == after;
    // Shown twice: the first showing. Never shown (a gap): the offset from
    // before the gap.
    if (beforeShowsIt && afterShowsIt) return std::min(withBefore, withAfter);
    if (afterShowsIt && !beforeShowsIt) return withAfter;
    return withBefore;
}

icaltimetype TimeFrame::wallClock(platform::Date instant) const
{
    const std::time_t seconds = checkedSeconds(instant);
    switch (kind) {
    case Kind::Utc: return floatingTime(brokenDown(seconds, false));
    case Kind::Offset: return floatingTime(brokenDown(seconds + fixedOffset, false));
    case Kind::Local: return floatingTime(brokenDown(seconds, true));
    case Kind::Zone: {
        icaltimetype wall = libical::icaltime_from_timet_with_zone(seconds, 0, namedZone);
        wall.zone = nullptr;
        return wall;
    }
    }
    return libical::icaltime_null_time();
}

}  // namespace platform::ical
