#pragma once
// The process table, as the call watcher needs it, and the process's own
// command line, as calendar mode reads it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {
// The seam mirrors the platform's process API, names included.
// NOLINTBEGIN(readability-identifier-naming)

// The parent process id of a process, or nothing when the lookup fails or
// there is no such process.
std::optional<std::int32_t> parentProcessID(std::int32_t pid);

// The command-line arguments this process was started with, the program
// name first; empty when they cannot be read.
std::vector<std::string> commandLineArguments();

// NOLINTEND(readability-identifier-naming)
}  // namespace platform
