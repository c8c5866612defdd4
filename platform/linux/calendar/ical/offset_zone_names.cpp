#include "platform/linux/calendar/ical/offset_zone_names.h"

#include "platform/linux/calendar/ical/content_lines.h"

namespace platform::ical {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a number of exactly `width` digits from the front of text.
std::optional<int> digits(std::string_view& text, std::size_t width)
{
    if (text.size() < width) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        if (!isDigit(text[i])) return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    text.remove_prefix(width);
    return value;
}

}  // namespace

std::optional<long> offsetOfZoneName(std::string_view tzid)
{
    std::string_view text = tzid;
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    if (text.size() < 3) return std::nullopt;
    const bool utc = equalNoCase(text.substr(0, 3), "UTC");
    if (!utc && !equalNoCase(text.substr(0, 3), "GMT")) return std::nullopt;
    text.remove_prefix(3);
    if (text.empty()) return 0;
    const char sign = text.front();
    if (sign != '+' && sign != '-') return std::nullopt;
    text.remove_prefix(1);

    std::optional<int> hours;
    std::optional<int> minutes = 0;
    int seconds = 0;
    const bool colons = text.find(':') != std::string_view::npos;
    if (!colons && (text.size() == 1 || text.size() == 2)) {
        // Hours alone: only after "UTC", as KDE's library writes whole hours.
        if (!utc) return std::nullopt;
        hours = digits(text, text.size());
    } else {
        // Hours and minutes, then perhaps seconds: separated by colons, or
        // two digits each without.
        const std::size_t hourWidth = colons && text.size() >= 2 && text[1] == ':' ? 1 : 2;
        hours = digits(text, hourWidth);
        if (!hours || (colons && (text.empty() || text.front() != ':'))) return std::nullopt;
        if (colons) text.remove_prefix(1);
        minutes = digits(text, 2);
        if (!minutes) return std::nullopt;
        if (!text.empty()) {
            if (colons) {
                if (text.front() != ':') return std::nullopt;
                text.remove_prefix(1);
            }
            const auto readSeconds = digits(text, 2);
            if (!readSeconds || !text.empty()) return std::nullopt;
            seconds = *readSeconds;
        }
    }
    if (!hours || *hours > 23 || *minutes > 59 || seconds > 59) return std::nullopt;
    const long offset = *hours * 3600L + *minutes * 60L + seconds;
    return sign == '-' ? -offset : offset;
}

}  // namespace platform::ical
