#include "platform/util/json_writer.h"

#include <cmath>

namespace platform::util {
namespace {

// Writes integral doubles in integer form, the way the host's writer does,
// and refuses non-finite numbers (nlohmann-json would write them as null).
bool normalizeNumbers(Message& value)
{
    if (value.is_number_float()) {
        double number = value.get<double>();
        if (!std::isfinite(number)) return false;
        constexpr double EXACT_INTEGER_LIMIT = 9007199254740992.0;  // 2^53
        if (number == std::trunc(number) && std::fabs(number) < EXACT_INTEGER_LIMIT) {
            value = static_cast<std::int64_t>(number);
        }
        return true;
    }
    if (value.is_structured()) {
        for (auto& child : value) {
            if (!normalizeNumbers(child)) return false;
        }
    }
    return true;
}

std::string escapeSlashes(const std::string& text)
{
    // A '/' can only stand inside a string in JSON text, so every one of them
    // is escaped.
    std::string escaped;
    escaped.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '/') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

}  // namespace

std::optional<std::string> serialize(const Message& message, Form form)
{
    Message normalized = message;
    if (!normalizeNumbers(normalized)) return std::nullopt;
    std::string text;
    try {
        // nlohmann::json keeps object keys in a std::map, so they are always
        // in ascending byte order, which is code-point order for UTF-8.
        text = normalized.dump();
    } catch (const nlohmann::json::type_error&) {
        return std::nullopt;  // invalid UTF-8
    }
    if (form == Form::Sorted) return escapeSlashes(text);
    return text;
}

}  // namespace platform::util
