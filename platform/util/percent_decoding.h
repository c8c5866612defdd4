#pragma once
// Decoding of percent escapes ("%40" for "@") in URL text.

#include <optional>
#include <string>

namespace platform::util {

// The text with every escape replaced by its byte; nothing when a '%' is not
// followed by two hexadecimal digits or the bytes are not valid UTF-8.
std::optional<std::string> removingPercentEncoding(const std::string& text);

}  // namespace platform::util
