#pragma once
// Time zones named by TZID: the system zone database first, since building
// a zone from a file's own VTIMEZONE is slow, then the file's VTIMEZONE,
// then what the name itself says.

#include <libical/ical.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/calendar/ical/time_frame.h"

namespace platform::ical {

// The zone of the system database named by the TZID (also behind a prefix
// such as "/vendor.example/1.0/Europe/Berlin"), loaded once per process and
// kept until it ends; null when the database has none. Safe from any thread;
// the library guards the transitions it adds to a zone as times need them.
icaltimezone* systemZone(const std::string& tzid);

// The system zone a Windows zone name stands for (windows_zone_names.h);
// null when the name is not one or the database lacks its zone.
icaltimezone* systemZoneOfWindowsName(std::string_view tzid);

// The frame a TZID names, for every source alike: the system database's
// zone; else the calendar's own VTIMEZONE of that TZID (calendar may be
// null), when it has an observance (one without any says nothing, and
// would read every time as UTC); else the fixed offset the name states
// ("UTC-05:00", offset_zone_names.h); else the system zone of a Windows
// name, which the file did not define. Nothing when none knows the name.
std::optional<TimeFrame> frameOfZoneName(const std::string& tzid, icalcomponent* calendar);

}  // namespace platform::ical
