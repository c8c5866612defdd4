#pragma once
// A stored item written back as the iCalendar text it was imported from, so
// that the one mapping and occurrence engine reads it like any calendar
// file: the series and its changed occurrences as VEVENTs of one UID.

#include <string>

#include "platform/linux/calendar/thunderbird/stored_items.h"

namespace platform::thunderbird {

// One VCALENDAR holding the item's VEVENTs. Times in a named zone are
// written as that zone's clock reading with their TZID, so that rules
// expand across clock changes; a zone neither the system database nor the
// Windows name table knows is written as its UTC instant. Stored lines
// (participants, rules) are taken only when they are one line of the
// property they should be.
std::string itemText(const StoredItem& item);

}  // namespace platform::thunderbird
