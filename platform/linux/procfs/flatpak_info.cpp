#include "platform/linux/procfs/flatpak_info.h"

namespace platform::procfs {
namespace {

std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view BLANKS = " \t\r";
    const auto first = text.find_first_not_of(BLANKS);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(BLANKS) - first + 1);
}

// Flatpak's own rule for an app id: at most 255 bytes of letters, digits,
// '_', '-' and '.' (so a label made of it is plain text).
bool validAppId(std::string_view id)
{
    if (id.empty() || id.size() > 255) return false;
    for (const char c : id) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(c >= '0' && c <= '9') && c != '_' && c != '-' && c != '.') return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> appIdInFlatpakInfo(std::string_view keyFile)
{
    bool inApplication = false;
    while (!keyFile.empty()) {
        const auto end = keyFile.find('\n');
        const std::string_view line = trimmed(keyFile.substr(0, end));
        keyFile.remove_prefix(end == std::string_view::npos ? keyFile.size() : end + 1);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            inApplication = line == "[Application]";
            continue;
        }
        const auto equals = line.find('=');
        if (!inApplication || equals == std::string_view::npos || trimmed(line.substr(0, equals)) != "name") continue;
        const std::string_view value = trimmed(line.substr(equals + 1));
        if (!validAppId(value)) return std::nullopt;
        return std::string(value);
    }
    return std::nullopt;
}

}  // namespace platform::procfs
