#pragma once
// Time zones named the way Windows names them. Calendars written by Windows
// mail and calendar programs, and servers that speak for them, often give a
// TZID such as "W. Europe Standard Time" and sometimes no VTIMEZONE for it.

#include <string_view>
#include <vector>

namespace platform::ical {

// The names of the IANA zone a Windows zone name stands for, through CLDR's
// table, CLDR's own first and then its other names (older zone databases
// know only one of "Asia/Calcutta" and "Asia/Kolkata"): the
// name itself ("Pacific Standard Time"), the name with a copy number some
// writers append ("W. Europe Standard Time 1"), or its display name
// ("(UTC+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna", also in
// the older "(GMT+01:00) ..." spelling). Anything else has none: a guess
// would move meetings.
std::vector<std::string_view> windowsZoneNames(std::string_view tzid);

}  // namespace platform::ical
