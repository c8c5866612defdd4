#include "platform/util/text_case.h"

#include <locale.h>
#include <wctype.h>

#include "platform/util/utf8.h"

namespace {

locale_t unicodeLocale()
{
    // The C library's built-in UTF-8 locale carries the Unicode case
    // mappings; where it is missing only ASCII letters are lowered.
    static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    return locale;
}

char32_t lowerCodePoint(char32_t codePoint)
{
    if (codePoint < 0x80) return (codePoint >= 'A' && codePoint <= 'Z') ? codePoint + ('a' - 'A') : codePoint;
    if (locale_t locale = unicodeLocale()) {
        auto lowered = static_cast<char32_t>(towlower_l(static_cast<wint_t>(codePoint), locale));
        if (lowered <= 0x10FFFF && !(lowered >= 0xD800 && lowered <= 0xDFFF)) return lowered;
    }
    return codePoint;
}

}  // namespace

namespace platform::util {

std::string lowercased(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        if (auto codePoint = platform::util::decodeAt(text, at)) {
            platform::util::append(out, lowerCodePoint(codePoint->value));
            at += codePoint->length;
        } else {
            out += text[at++];
        }
    }
    return out;
}

}  // namespace platform::util
