#pragma once
// Serialises Messages as compact UTF-8 JSON in the two forms the helper uses.

#include <optional>
#include <string>

#include "platform/util/message.h"

namespace platform::util {

enum class Form {
    Link,    // compact, key order free (for status frames on the host link)
    Sorted,  // compact, keys ascending at every level, '/' written as "\/" (for standard output)
};

// The JSON text, or nothing when the Message holds a non-finite number or
// text that is not valid UTF-8. Integral doubles are written without a
// fraction ("48000", not "48000.0").
std::optional<std::string> serialize(const Message& message, Form form);

}  // namespace platform::util
