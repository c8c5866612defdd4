#pragma once
// The frame in which the wall-clock fields of an iCalendar time are read:
// UTC, a named zone, a fixed offset from UTC, or the machine's local zone
// (floating times and dates).

#include <libical/ical.h>

#include <cstdint>
#include <optional>

#include "platform/calendar.h"

namespace platform::ical {

// The instants a calendar time can name and the helper can write:
// 0001-01-01T00:00:00Z to 9999-12-31T23:59:59Z.
inline constexpr platform::Date EARLIEST_CALENDAR_INSTANT = -62135596800;
inline constexpr platform::Date LATEST_CALENDAR_INSTANT = 253402300799;

// Whether the instant lies in those years (a fraction of the last second
// too); false for one that is not a number.
inline bool inCalendarYears(platform::Date instant)
{
    return instant >= EARLIEST_CALENDAR_INSTANT && instant < LATEST_CALENDAR_INSTANT + 1;
}

class TimeFrame {
public:
    static TimeFrame utc();
    static TimeFrame local();
    static TimeFrame zone(icaltimezone* zone);  // zone must outlive the frame
    static TimeFrame offset(long secondsEast);  // clocks that never change

    // The instant at which this frame's clocks show the time's fields (a
    // date is read as its midnight). Nothing for a time that is not valid
    // or that falls outside the years 1 to 9999 in UTC.
    // A time the clocks skip (a spring gap) is read with the offset from
    // before the gap, a time they show twice (autumn) as its first showing,
    // as iCalendar prescribes; the library would read both with the offset
    // after the change.
    std::optional<platform::Date> instant(const icaltimetype& time) const;
    // What this frame's clocks show at the instant, as a floating time; an
    // instant beyond the years 1 to 9999 shows the nearer end of them.
    icaltimetype wallClock(platform::Date instant) const;

private:
    enum class Kind { Utc, Local, Zone, Offset };
    // The instant's whole seconds, whatever its year.
    std::optional<std::int64_t> instantSeconds(const icaltimetype& time) const;
    // Seconds east of UTC of this frame's clocks at the instant.
    long offsetAt(std::int64_t instant) const;
    TimeFrame(Kind kind, icaltimezone* zone, long fixedOffset = 0)
        : kind(kind), namedZone(zone), fixedOffset(fixedOffset)
    {}
    Kind kind;
    icaltimezone* namedZone;
    long fixedOffset;  // seconds east of UTC, of Kind::Offset
};

}  // namespace platform::ical
