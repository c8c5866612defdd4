#pragma once
// Access to the store, from the state of its folder: missing means nobody
// has asked yet, unreadable means the user keeps the helper out, readable
// means full access. A request creates the missing folder.

#include <optional>
#include <string>

#include "platform/calendar.h"

namespace platform::vdir {

// No folder, not determined; a folder the user cannot read, denied; else
// full access.
platform::EKAuthorizationStatus storeAuthorization();

// Creates the store folder when it is missing (and the folders above it,
// private to the user); nothing when the store can then be read, else why
// not.
std::optional<std::string> grantAccess();

}  // namespace platform::vdir
