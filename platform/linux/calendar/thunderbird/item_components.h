#pragma once
// A stored item rebuilt as the iCalendar components it was imported from,
// so that the one mapping and occurrence engine reads it like any calendar
// file: the series and its changed occurrences as VEVENTs of one UID in one
// VCALENDAR.

#include "platform/linux/calendar/ical/calendar_parse.h"
#include "platform/linux/calendar/thunderbird/stored_items.h"

namespace platform::thunderbird {

// The properties the rows' columns give, and stored descriptions,
// locations and rules as Thunderbird writes them, are built directly, each
// value read by the library from the text a file would hold; other stored
// lines (properties, participants, rules) go through the parser, so that
// all read exactly as they would in a file. Times in a named zone are that
// zone's clock reading with their TZID, so that rules expand across clock
// changes; a zone neither the system database, a fixed offset's name
// ("UTC-05:00") nor the Windows name table knows gives its UTC instant, and
// a time outside the years 1 to 9999 is left out like an unreadable value.
// Stored lines (participants, rules) are taken
// only when they are one line of the property they should be, stored
// properties named BEGIN or END never. Null when the iCalendar library
// cannot be loaded.
ical::Component itemComponents(const StoredItem& item);

}  // namespace platform::thunderbird
