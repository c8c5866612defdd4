#include "platform/linux/calendar/ical/time_frame.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include "platform/linux/calendar/ical/libical.h"

namespace platform::ical {
namespace {

std::tm brokenDown(const icaltimetype& time)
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
    fields.tm_isdst = -1;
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

// The whole seconds of an instant, held to the years a calendar file can
// write (1 to 9999): a window far in the future (its seconds beyond what
// time_t holds) reads as the end of those years, and no conversion can
// overflow.
std::time_t checkedSeconds(platform::Date instant)
{
    constexpr double EARLIEST = -62135596800;  // 0001-01-01T00:00:00Z
    constexpr double LATEST = 253402300799;    // 9999-12-31T23:59:59Z
    if (std::isnan(instant)) return 0;
    return static_cast<std::time_t>(std::floor(std::clamp(instant, EARLIEST, LATEST)));
}

}  // namespace

TimeFrame TimeFrame::utc() { return {Kind::UTC, nullptr}; }
TimeFrame TimeFrame::local() { return {Kind::LOCAL, nullptr}; }
TimeFrame TimeFrame::zone(icaltimezone* zone) { return {Kind::ZONE, zone}; }

std::optional<platform::Date> TimeFrame::instant(const icaltimetype& time) const
{
    if (libical::icaltime_is_null_time(time) || !libical::icaltime_is_valid_time(time)) return std::nullopt;
    if (time.month < 1 || time.month > 12 || time.day < 1 || time.day > 31) return std::nullopt;
    switch (kind) {
    case Kind::UTC: {
        std::tm fields = brokenDown(time);
        return static_cast<platform::Date>(timegm(&fields));
    }
    case Kind::LOCAL: {
        // mktime settles a time skipped or repeated by a clock change.
        std::tm fields = brokenDown(time);
        return static_cast<platform::Date>(std::mktime(&fields));
    }
    case Kind::ZONE: {
        icaltimetype wall = time;
        wall.zone = nullptr;
        return static_cast<platform::Date>(libical::icaltime_as_timet_with_zone(wall, namedZone));
    }
    }
    return std::nullopt;
}

icaltimetype TimeFrame::wallClock(platform::Date instant) const
{
    const std::time_t seconds = checkedSeconds(instant);
    std::tm fields{};
    switch (kind) {
    case Kind::UTC: gmtime_r(&seconds, &fields); return floatingTime(fields);
    case Kind::LOCAL: localtime_r(&seconds, &fields); return floatingTime(fields);
    case Kind::ZONE: {
        icaltimetype wall = libical::icaltime_from_timet_with_zone(seconds, 0, namedZone);
        wall.zone = nullptr;
        return wall;
    }
    }
    return libical::icaltime_null_time();
}

}  // namespace platform::ical
