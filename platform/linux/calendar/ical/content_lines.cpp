#include "platform/linux/calendar/ical/content_lines.h"

#include <cstring>

namespace platform::ical {
namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The white space the parser strips from the end of a name (a line holds no
// line break).
bool isTrailingSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// Where the first line break of the text starts (its size when none does):
// two scans of the C library's fast search, not one character at a time.
std::size_t breakAt(std::string_view text)
{
    const void* newline = std::memchr(text.data(), '\n', text.size());
    const std::size_t limit =
        newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - text.data()) : text.size();
    const void* carriageReturn = std::memchr(text.data(), '\r', limit);
    return carriageReturn ? static_cast<std::size_t>(static_cast<const char*>(carriageReturn) - text.data()) : limit;
}

// The line up to its first NUL byte. No iCalendar text holds one (a file
// cut short by a crash may end in zeros), and the parser reads each line as
// a C string, so both readers stop there.
std::string_view beforeNul(std::string_view line)
{
    const void* nul = std::memchr(line.data(), '\0', line.size());
    return nul ? line.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - line.data())) : line;
}

// Length of the line break at the start of the text (0 when there is none).
std::size_t breakLength(std::string_view text)
{
    if (text.empty()) return 0;
    if (text[0] == '\n') return 1;
    if (text[0] == '\r') return text.size() > 1 && text[1] == '\n' ? 2 : 1;
    return 0;
}

}  // namespace

bool ContentLines::next(std::string_view& line)
{
    while (!rest.empty()) {
        std::size_t end = breakAt(rest);
        std::size_t after = end + breakLength(rest.substr(end));
        if (after >= rest.size() || !isBlank(rest[after])) {
            line = beforeNul(rest.substr(0, end));
            rest.remove_prefix(after);
            if (!line.empty()) return true;
            continue;
        }
        // Folded: gather the continuations into one line.
        unfolded.assign(rest.substr(0, end));
        rest.remove_prefix(after + 1);
        for (;;) {
            end = breakAt(rest);
            unfolded.append(rest.substr(0, end));
            after = end + breakLength(rest.substr(end));
            if (after >= rest.size() || !isBlank(rest[after])) {
                rest.remove_prefix(after);
                break;
            }
            rest.remove_prefix(after + 1);
        }
        line = beforeNul(unfolded);
        if (!line.empty()) return true;
    }
    return false;
}

std::size_t nameEnd(std::string_view line)
{
    std::size_t end = 0;
    while (end < line.size() && line[end] != ';' && line[end] != ':') ++end;
    return end;
}

std::string_view propertyName(std::string_view line)
{
    const std::size_t end = nameEnd(line);
    if (end == line.size()) return {};
    std::string_view name = line.substr(0, end);
    while (!name.empty() && isTrailingSpace(name.back())) name.remove_suffix(1);
    return name;
}

std::string_view afterName(std::string_view line)
{
    const std::size_t end = nameEnd(line);
    return end == line.size() ? std::string_view() : line.substr(end + 1);
}

bool equalNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i])) return false;
    }
    return true;
}

bool containsNoCase(std::string_view text, std::string_view upperCaseWord)
{
    if (upperCaseWord.size() > text.size()) return false;
    for (std::size_t at = 0; at + upperCaseWord.size() <= text.size(); ++at) {
        std::size_t i = 0;
        while (i < upperCaseWord.size() && upper(text[at + i]) == upperCaseWord[i]) ++i;
        if (i == upperCaseWord.size()) return true;
    }
    return false;
}

}  // namespace platform::ical
