#pragma once
// Where the calendars live: a folder of calendar folders holding one .ics
// file per event, shared with the user's sync tools and terminal calendars.

#include <optional>
#include <string>

namespace platform::vdir {

// The user's data folder's calendars (by default ~/.local/share/calendars;
// inside a sandbox still the user's own, see user_folders.h); nothing when
// no home folder is known. Looked up once per process.
std::optional<std::string> storeFolder();

}  // namespace platform::vdir
