#pragma once
// Attendees and organizers from ATTENDEE and ORGANIZER properties.

#include <libical/ical.h>

#include <string>
#include <vector>

#include "platform/calendar.h"

namespace platform::ical {

// The name from CN, the response from PARTSTAT (an attendee without one has
// not answered yet; an organizer without one is unknown), the kind from
// CUTYPE, the URL from the value; the current user when the address is one
// of the calendar owner's.
platform::EKParticipant participant(icalproperty* property, const std::vector<std::string>& ownerAddresses);

// What participant reads of the property, as the parser holds it, appended
// to a key (event_properties.h).
void appendParticipantKey(std::string& key, icalproperty* property);

}  // namespace platform::ical
