#pragma once
// The calendar authorization status as the word the host reads.

#include <string>

#include "platform/calendar.h"

// "not_determined", "restricted", "denied", "granted", "write_only", or
// "unknown" for any other status.
std::string accessWord(platform::EKAuthorizationStatus status);

// The word for the current authorization status for events.
std::string currentAccessWord();
