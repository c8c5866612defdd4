#pragma once
// Texts from calendar files are handed on as valid UTF-8, as the calendar
// store promises: a file with a stray byte must not make the whole reply
// unwritable.

#include <string>
#include <string_view>

namespace platform::vdir {

// The text with each byte that does not belong to a well-formed UTF-8
// sequence replaced by U+FFFD.
std::string validText(std::string_view text);

}  // namespace platform::vdir
