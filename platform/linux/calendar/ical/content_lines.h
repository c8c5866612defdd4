#pragma once
// The content lines of an iCalendar text, unfolded: a line break (CR LF, LF
// or a lone CR) followed by a space or a tab continues the line, wherever a
// writer chose to fold it, even inside a property name. The textual look at
// a file and the parser both read a file through this one reader, so they
// always see the same lines.

#include <string>
#include <string_view>

namespace platform::ical {

class ContentLines {
public:
    explicit ContentLines(std::string_view text) : rest(text) {}

    // The next non-empty content line, without its line break and cut at
    // its first NUL byte; false at the end of the text. The line stays valid
    // until the next call.
    bool next(std::string_view& line);

private:
    std::string_view rest;
    std::string unfolded;  // a line made of several physical lines
};

// Where the name of a content line ends: at the first ';' or ':' (the
// line's size when there is none).
std::size_t nameEnd(std::string_view line);

// The name of a content line: what precedes the first ';' or ':', without
// trailing white space, as the parser takes it. A line with neither names
// nothing, and a line starting with a blank nothing the parser knows.
std::string_view propertyName(std::string_view line);

// What follows the name and its separator: parameters and value.
std::string_view afterName(std::string_view line);

// Whether two ASCII texts are equal but for letter case.
bool equalNoCase(std::string_view a, std::string_view b);

// Whether the text contains the upper-case word in any letter case.
bool containsNoCase(std::string_view text, std::string_view upperCaseWord);

}  // namespace platform::ical
