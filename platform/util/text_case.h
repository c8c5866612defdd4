#pragma once
// Lower-casing of UTF-8 text, code point by code point, independent of the
// user's locale.

#include <string>

namespace platform::util {

// Letters outside ASCII are lowered too; text that is not valid UTF-8 is
// lowered only in its ASCII bytes.
std::string lowercased(const std::string& text);

}  // namespace platform::util
