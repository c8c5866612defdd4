#pragma once
// Where the calendars live: a folder of calendar folders holding one .ics
// file per event, shared with the user's sync tools and terminal calendars.

#include <optional>
#include <string>

namespace platform::vdir {

// $XDG_DATA_HOME/calendars when that variable holds an absolute path, else
// ~/.local/share/calendars; nothing when no home folder is known. Looked up
// once per process.
std::optional<std::string> storeFolder();

}  // namespace platform::vdir
