#pragma once
// The watcher's lines are JSON with sorted keys and every '/' escaped: this
// is what a compact dump of the same value turns into.

#include <string>

namespace test_support {

inline std::string withSlashesEscaped(const std::string& text)
{
    std::string escaped;
    for (char c : text) {
        if (c == '/') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

}  // namespace test_support
