#pragma once
// Where the calendars live: a folder of calendar folders holding one .ics
// file per event, shared with the user's sync tools and terminal calendars.

#include <optional>
#include <string>

#include "platform/calendar.h"

namespace platform::vdir {

// $XDG_DATA_HOME/calendars when that variable holds an absolute path, else
// ~/.local/share/calendars; nothing when no home folder is known. Looked up
// once per process.
std::optional<std::string> storeFolder();

// The store's own access state: no folder, not determined; a folder the
// user cannot read, denied; else full access.
EKAuthorizationStatus storeAuthorization();

}  // namespace platform::vdir
