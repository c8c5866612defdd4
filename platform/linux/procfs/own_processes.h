#pragma once
// Whether a pid the sound server reports names a process of the helper's
// own PID namespace. A pid is a number in one namespace: a sandboxed app
// reports its pid inside its sandbox (2, 3, ...), and a helper inside a
// sandbox sees only the sandbox's processes. So a pid counts as ours only
// when /proc shows, under that number, a process (not a thread) running the
// program the server names.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::procfs {

// True when pid is a process in /proc whose name (its command name, or
// the file name of its executable) is program; with no program named,
// when pid is a process at all. The command name holds at most 15 bytes,
// so a longer program matches on its first 15.
bool isOwnProcess(std::int32_t pid, std::string_view program);

// The Flatpak app id of a process of ours: its sandbox's /.flatpak-info,
// read through /proc/PID/root. Nothing outside a sandbox, or when the
// file cannot be read.
std::optional<std::string> sandboxAppId(std::int32_t pid);

// The thread group (the process) of a /proc/PID/status text: its Tgid line.
std::optional<std::int32_t> threadGroupInStatus(std::string_view status);

}  // namespace platform::procfs
