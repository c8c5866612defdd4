#pragma once
// What an event's record takes from the calendar that holds it rather than
// from the event: the calendar itself (its title) and the addresses by
// which the current user is known there.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/calendar.h"

namespace platform::ical {

struct CalendarContext {
    std::shared_ptr<const platform::EKCalendar> calendar;
    std::vector<std::string> ownerAddresses;  // each as ownerAddressForm gives it
};

// An address of the user (as an identity or an owner file names it, with
// or without "mailto:") in the form participants' addresses take; nothing
// when it names no address.
std::optional<std::string> ownerAddressForm(std::string_view address);

}  // namespace platform::ical
