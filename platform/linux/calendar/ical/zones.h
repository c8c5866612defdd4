#pragma once
// Time zones named by TZID: the system zone database first, since building
// a zone from a file's own VTIMEZONE is slow, then the file's VTIMEZONE.

#include <libical/ical.h>

#include <string>
#include <string_view>

namespace platform::ical {

// The zone of the system database named by the TZID (also behind a prefix
// such as "/vendor.example/1.0/Europe/Berlin"), loaded once per process and
// kept until it ends; null when the database has none. Safe from any thread;
// the library guards the transitions it adds to a zone as times need them.
icaltimezone* systemZone(const std::string& tzid);

// The system zone a Windows zone name stands for (windows_zone_names.h);
// null when the name is not one or the database lacks its zone.
icaltimezone* systemZoneOfWindowsName(std::string_view tzid);

}  // namespace platform::ical
