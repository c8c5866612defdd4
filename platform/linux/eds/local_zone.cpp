#include "platform/linux/eds/local_zone.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>

namespace platform::eds {
namespace {

// "…/zoneinfo/Europe/Berlin" names Europe/Berlin.
std::optional<std::string> nameInDatabase(const std::string& path)
{
    constexpr std::string_view MARK = "zoneinfo/";
    const auto at = path.rfind(MARK);
    if (at == std::string::npos || at + MARK.size() == path.size()) return std::nullopt;
    return path.substr(at + MARK.size());
}

// A database name is a path of letters ("Europe/Berlin", "UTC"); a POSIX
// rule ("CET-1CEST,M3.5.0") holds digits, signs or commas where a
// single-part name cannot.
bool looksLikeName(const std::string& text)
{
    if (text.empty() || text.find_first_of(" \t,<>") != std::string::npos) return false;
    return text.find('/') != std::string::npos || text.find_first_of("0123456789+-") == std::string::npos;
}

}  // namespace

std::optional<std::string> localZoneName()
{
    if (const char* variable = std::getenv("TZ")) {
        std::string value = variable;
        if (value.empty()) return "UTC";
        if (value[0] == ':') value.erase(0, 1);
        if (!value.empty() && value[0] == '/') return nameInDatabase(value);
        if (looksLikeName(value)) return value;
        return std::nullopt;
    }
    char target[PATH_MAX];
    const ssize_t length = ::readlink("/etc/localtime", target, sizeof target - 1);
    if (length > 0) {
        target[length] = '\0';
        if (auto name = nameInDatabase(target)) return name;
    }
    std::ifstream file("/etc/timezone");
    std::string line;
    if (std::getline(file, line) && looksLikeName(line)) return line;
    return std::nullopt;
}

}  // namespace platform::eds
