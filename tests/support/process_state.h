#pragma once
// Whether a process still runs, read from /proc.

#include <sys/types.h>

#include <fstream>
#include <string>

namespace test_support {

// True while the process exists and is not a zombie waiting to be reaped.
inline bool processRunning(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const auto end = text.rfind(')');
    return end != std::string::npos && end + 2 < text.size() && text[end + 2] != 'Z';
}

}  // namespace test_support
