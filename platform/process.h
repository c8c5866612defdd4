#pragma once
// The process table, as the call watcher needs it.

#include <cstdint>
#include <optional>

namespace platform {

// The parent process id of a process, or nothing when the lookup fails or
// there is no such process.
std::optional<std::int32_t> parentProcessID(std::int32_t pid);

}  // namespace platform
