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

// Adds the address in ownerAddressForm's form, unless it names none.
void addOwnerAddress(std::vector<std::string>& addresses, std::string_view address);

// The context of a calendar with that title: the user is known there by
// the addresses that stand for the user everywhere (already in
// ownerAddressForm's form), then by those the calendar itself names (put in
// that form; any naming no address is left out). Every source builds its
// calendars' contexts here, so a calendar read from any of them gives the
// same records.
CalendarContext calendarContext(std::optional<std::string> title, std::vector<std::string> userAddresses,
                                const std::vector<std::string>& calendarAddresses = {});

}  // namespace platform::ical
