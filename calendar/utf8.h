#pragma once
// Reading and writing UTF-8 one code point at a time.

#include <cstddef>
#include <optional>
#include <string>

namespace utf8 {

struct CodePoint {
    char32_t value;
    std::size_t length;  // bytes it takes in the text
};

// The code point starting at byte `at`; nothing when the bytes there are
// not a well-formed, shortest-form UTF-8 sequence of a Unicode scalar value.
std::optional<CodePoint> decodeAt(const std::string& text, std::size_t at);
void append(std::string& out, char32_t codePoint);
bool isValid(const std::string& text);

}  // namespace utf8
