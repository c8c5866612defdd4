#pragma once
// The calendars a profile's preferences register, and the addresses by
// which the user is known in each.

#include <string>
#include <vector>

#include "platform/linux/calendar/thunderbird/preferences.h"

namespace platform::thunderbird {

enum class Store { Local, Cache };

struct RegisteredCalendar {
    std::string id;     // the calendar's id in its database's rows
    std::string title;  // the registry name
    Store store;
    std::vector<std::string> ownerAddresses;  // as the identities give them
};

// The enabled calendars whose events sit in the profile: local ones
// ("storage") and remote ones with an offline cache; a remote calendar
// without one keeps its events only on its server. In title order, then id.
// The user is the calendar's identity, or every identity when it names none.
std::vector<RegisteredCalendar> registeredCalendars(const Preferences& preferences);

}  // namespace platform::thunderbird
