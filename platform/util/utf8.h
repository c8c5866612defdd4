#pragma once
// Reading and writing UTF-8 one code point at a time: the one decoder the
// core and the backends share.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::util {

struct CodePoint {
    char32_t value;
    std::size_t length;  // bytes it takes in the text
};

// The code point starting at byte `at`; nothing when the bytes there are
// not a well-formed, shortest-form UTF-8 sequence of a Unicode scalar value.
std::optional<CodePoint> decodeAt(std::string_view text, std::size_t at);
void append(std::string& out, char32_t codePoint);
bool isValid(std::string_view text);

// The text with each byte that does not belong to a well-formed sequence
// replaced by U+FFFD. Texts read from files are handed on this way: one
// stray byte must not make a whole reply unwritable.
std::string validText(std::string_view text);

}  // namespace platform::util
