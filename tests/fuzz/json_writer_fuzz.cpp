// The JSON writer over arbitrary text and numbers: the input's bytes become a
// string value, an object key and an array element; when the input holds
// eight bytes or more, its first eight are also read as a double.
//
// Checks that valid UTF-8 (checked here by a strict decoder of its own, which
// the project's shared decoder must agree with) is written in both forms and
// read back by a JSON parser as the same Message, that the sorted form is the
// compact form with every '/' escaped, that invalid text and non-finite
// numbers are refused, and that integral numbers are written without a
// fraction.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/util/json_writer.h"
#include "platform/util/utf8.h"
#include "tests/support/escaped_slashes.h"

using platform::util::Form;
using platform::util::serialize;
using test_support::withSlashesEscaped;

namespace {

void check(bool condition)
{
    if (!condition) std::abort();
}

// Well-formed UTF-8: shortest forms only, no surrogates, nothing above
// U+10FFFF.
bool validUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length;
        std::uint32_t point, smallest;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, point = lead & 0x1F, smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, point = lead & 0x0F, smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, point = lead & 0x07, smallest = 0x10000;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            point = point << 6 | (next & 0x3F);
        }
        if (point < smallest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

// Serialises in both forms; when `writable`, both must succeed, read back as
// `expected` and agree with each other; otherwise both must be refused.
void checkBothForms(const Message& message, bool writable, const Message& expected)
{
    const auto link = serialize(message, Form::Link);
    const auto sorted = serialize(message, Form::Sorted);
    check(link.has_value() == writable && sorted.has_value() == writable);
    if (!writable) return;
    check(*sorted == withSlashesEscaped(*link));
    check(Message::parse(*link) == expected);
    check(Message::parse(*sorted) == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const bool valid = validUtf8(text);
    // The decoder the calendar store cleans its texts with must accept
    // exactly what the writer can write.
    check(platform::util::isValid(text) == valid);
    const Message message = {{"type", "calls"}, {"text", text}, {text, Message::array({text, 1, true, nullptr})}};
    checkBothForms(message, valid, message);

    if (size >= 8) {
        double number;
        std::memcpy(&number, data, sizeof number);
        const Message numeric = {{"value", number}, {"list", Message::array({number, "x"})}};
        const bool finite = std::isfinite(number);
        Message expected = numeric;
        const bool integral = finite && number == std::trunc(number) && std::fabs(number) < 9007199254740992.0;
        if (integral) {
            expected["value"] = static_cast<std::int64_t>(number);
            expected["list"][0] = static_cast<std::int64_t>(number);
        }
        checkBothForms(numeric, finite, expected);
        if (finite) {
            const auto written = serialize(numeric, Form::Link);
            const Message back = Message::parse(*written);
            check(back["value"].get<double>() == number);
            // Integral values carry no fraction or exponent.
            check(back["value"].is_number_integer() == integral);
        }
    }
    return 0;
}
