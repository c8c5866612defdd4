#include "platform/linux/calendar/thunderbird/preferences.h"

#include <cstdint>

#include "platform/util/utf8.h"

namespace platform::thunderbird {
namespace {

constexpr std::string_view CALL = "user_pref";

// A cursor over the text; every read either moves past what it read or
// leaves the cursor where it was and fails.
class Reader {
public:
    explicit Reader(std::string_view text) : text(text) {}

    bool atEnd() const { return position >= text.size(); }
    void skip() { ++position; }

    void skipBlanks()
    {
        while (!atEnd() &&
               (text[position] == ' ' || text[position] == '\t' || text[position] == '\r' || text[position] == '\n')) {
            ++position;
        }
    }

    bool take(std::string_view word)
    {
        if (text.substr(position, word.size()) != word) return false;
        position += word.size();
        return true;
    }

    bool takeChar(char c)
    {
        skipBlanks();
        if (atEnd() || text[position] != c) return false;
        ++position;
        return true;
    }

    // A JavaScript string literal in double or single quotes; one cut
    // short leaves the cursor at its start.
    std::optional<std::string> string()
    {
        skipBlanks();
        const std::size_t start = position;
        auto literal = stringBody();
        if (!literal) position = start;
        return literal;
    }

    std::optional<std::string> stringBody()
    {
        if (atEnd() || (text[position] != '"' && text[position] != '\'')) return std::nullopt;
        const char quote = text[position++];
        std::string value;
        while (!atEnd()) {
            const char c = text[position++];
            if (c == quote) return value;
            if (c == '\n') return std::nullopt;
            if (c != '\\') {
                value += c;
                continue;
            }
            if (atEnd()) return std::nullopt;
            const char escaped = text[position++];
            switch (escaped) {
            case 'n': value += '\n'; break;
            case 'r': value += '\r'; break;
            case 't': value += '\t'; break;
            case 'x': {
                auto code = hex(2);
                if (!code) return std::nullopt;
                appendUtf8(value, *code);
                break;
            }
            case 'u': {
                auto code = hex(4);
                if (!code) return std::nullopt;
                // A surrogate pair stands for one character beyond the first plane.
                if (*code >= 0xD800 && *code < 0xDC00 && take("\\u")) {
                    auto low = hex(4);
                    if (!low || *low < 0xDC00 || *low >= 0xE000) return std::nullopt;
                    *code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
                }
                appendUtf8(value, *code);
                break;
            }
            default: value += escaped; break;
            }
        }
        return std::nullopt;
    }

    // A number or a boolean, as written.
    std::optional<std::string> word()
    {
        skipBlanks();
        const std::size_t start = position;
        while (!atEnd()) {
            const char c = text[position];
            const bool part = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-' || c == '+' || c == '.';
            if (!part) break;
            ++position;
        }
        if (position == start) return std::nullopt;
        return std::string(text.substr(start, position - start));
    }

    // Moves to just past the next occurrence of the call's name.
    bool findCall()
    {
        const auto found = text.find(CALL, position);
        if (found == std::string_view::npos) {
            position = text.size();
            return false;
        }
        position = found + CALL.size();
        return true;
    }

private:
    std::optional<std::uint32_t> hex(int digits)
    {
        std::uint32_t code = 0;
        for (int i = 0; i < digits; ++i) {
            if (atEnd()) return std::nullopt;
            const char c = text[position];
            std::uint32_t digit = 0;
            if (c >= '0' && c <= '9') {
                digit = static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                digit = static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                digit = static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                return std::nullopt;
            }
            code = code * 16 + digit;
            ++position;
        }
        return code;
    }

    // A lone surrogate has no UTF-8 form: it becomes the replacement character.
    static void appendUtf8(std::string& out, std::uint32_t code)
    {
        if (code >= 0xD800 && code < 0xE000) code = 0xFFFD;
        util::append(out, code);
    }

    std::string_view text;
    std::size_t position = 0;
};

}  // namespace

Preferences Preferences::parse(std::string_view text)
{
    Preferences preferences;
    Reader reader(text);
    while (reader.findCall()) {
        if (!reader.takeChar('(')) continue;
        auto name = reader.string();
        if (!name || !reader.takeChar(',')) continue;
        auto value = reader.string();
        if (!value) value = reader.word();
        if (!value || !reader.takeChar(')')) continue;
        preferences.values[*name] = std::move(*value);
    }
    return preferences;
}

std::optional<std::string> Preferences::value(const std::string& name) const
{
    auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
}

std::map<std::string, std::string> Preferences::withPrefix(const std::string& prefix) const
{
    std::map<std::string, std::string> matching;
    for (auto it = values.lower_bound(prefix); it != values.end() && it->first.starts_with(prefix); ++it) {
        matching.insert(*it);
    }
    return matching;
}

}  // namespace platform::thunderbird
