#pragma once
// Long names and values for the tests, made by repeating a piece.

#include <cstddef>
#include <string>

namespace test_support {

inline std::string repeat(const std::string& piece, std::size_t times)
{
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

}  // namespace test_support
