#pragma once
// TZIDs that name a fixed offset from UTC instead of a zone. KDE's calendar
// library keeps a zone it cannot match to one it knows only as its offset
// and writes it as "UTC-05" or "UTC+05:30", beside a VTIMEZONE without
// observances; other writers use "UTC-05:00", "GMT+01:00" and the like.

#include <optional>
#include <string_view>

namespace platform::ical {

// The offset east of UTC, in seconds, that the TZID names: "UTC" or "GMT"
// (any case), alone or followed by a sign, hours and minutes, and perhaps
// seconds, either separated by colons ("UTC-05:00", "GMT+1:00",
// "UTC+05:30:15") or two digits each without ("UTC+0530"); after "UTC" also
// hours alone ("UTC-05", "UTC+1"); optionally within double quotes; less
// than a day either way. Nothing for anything else: a name with more around
// it is no offset, and "GMT" with hours alone ("GMT+5") is left to the zone
// database, which names its zones of whole hours so with the sign reversed.
std::optional<long> offsetOfZoneName(std::string_view tzid);

}  // namespace platform::ical
