#pragma once
// Reading a small file whole.

#include <optional>
#include <string>

namespace linux_calendar {

// The contents of a regular file of at most maximumSize bytes; nothing for
// anything else (a missing or unreadable file, a folder, a pipe, a file
// that is too large).
std::optional<std::string> fileContents(const std::string& path, std::size_t maximumSize);

}  // namespace linux_calendar
