#pragma once
// The text of /proc/PID/stat, read apart from the file: the parent lookup and
// the fuzzer share this parse.

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::procfs {

// The parent process id (the fourth field) of a stat line
// "PID (COMMAND) STATE PPID ...", or nothing when the text is not of that
// shape. The command may hold spaces and parentheses, so the fields are
// counted from the last ')'.
std::optional<std::int32_t> parentInStatLine(std::string_view stat);

}  // namespace platform::procfs
