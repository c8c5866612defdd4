#pragma once
// Participant records: an attendee or organizer as the host reads it.

#include <optional>
#include <string>

#include "platform/calendar.h"
#include "platform/util/message.h"

// "pending", "accepted", "declined", "tentative", or "unknown" for any
// other response.
std::string statusWord(platform::EKParticipantStatus status);

// The lower-cased address of a mailto URL: everything after its first seven
// characters, percent-decoded where that works, a query included. Nothing
// for other schemes or when there is no at sign.
std::optional<std::string> email(const platform::EKParticipant& participant);

// "name", "status", "self", "person" and, when there is an address, "email".
Message person(const platform::EKParticipant& participant);
