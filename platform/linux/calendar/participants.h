#pragma once
// Attendees and organizers from ATTENDEE and ORGANIZER properties.

#include <libical/ical.h>

#include <string>
#include <vector>

#include "platform/calendar.h"

namespace platform::vdir {

// The name from CN, the response from PARTSTAT (an attendee without one has
// not answered yet; an organizer without one is unknown), the kind from
// CUTYPE, the URL from the value; the current user when the address is one
// of the calendar owner's.
platform::EKParticipant participant(icalproperty* property, const std::vector<std::string>& ownerAddresses);

}  // namespace platform::vdir
