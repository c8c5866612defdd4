#include "platform/linux/calendar/ical/windows_zone_names.h"

#include <algorithm>
#include <optional>
#include <string>

#include "windows_zone_table.inc"

namespace platform::ical {
namespace {

std::optional<std::string_view> tableZone(std::string_view name)
{
    for (const auto& [windowsName, zone] : WINDOWS_ZONE_NAMES) {
        if (windowsName == name) return zone;
    }
    return std::nullopt;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "W. Europe Standard Time 1" → "W. Europe Standard Time"; nothing else.
std::optional<std::string_view> withoutCopyNumber(std::string_view name)
{
    std::size_t end = name.size();
    while (end > 0 && isDigit(name[end - 1])) --end;
    if (end == name.size() || end < 2 || name[end - 1] != ' ') return std::nullopt;
    return name.substr(0, end - 1);
}

}  // namespace

std::vector<std::string_view> windowsZoneNames(std::string_view tzid)
{
    std::optional<std::string_view> zones = tableZone(tzid);
    if (!zones) {
        if (auto name = withoutCopyNumber(tzid)) zones = tableZone(*name);
    }
    if (!zones && tzid.starts_with("(GMT")) zones = tableZone("(UTC" + std::string(tzid.substr(4)));
    std::vector<std::string_view> names;
    if (!zones) return names;
    for (std::size_t start = 0; start < zones->size();) {
        const std::size_t blank = std::min(zones->find(' ', start), zones->size());
        names.push_back(zones->substr(start, blank - start));
        start = blank + 1;
    }
    return names;
}

}  // namespace platform::ical
