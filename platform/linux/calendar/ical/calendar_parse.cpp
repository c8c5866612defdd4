#include "platform/linux/calendar/ical/calendar_parse.h"

#include <string>

#include "platform/linux/calendar/ical/content_lines.h"
#include "platform/linux/calendar/ical/libical.h"

namespace platform::ical {
namespace {

// Calendar applications nest components a few levels deep (a calendar, an
// event, an alarm). The parser builds and frees its tree recursively, so a
// file nesting thousands of levels could exhaust the stack; it is refused.
constexpr int MAXIMUM_DEPTH = 32;

// Where the value starts: after the first ':' outside a quoted parameter.
std::size_t valueStart(std::string_view line)
{
    bool quoted = false;
    for (std::size_t i = nameEnd(line); i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == ':' && !quoted) return i + 1;
    }
    return std::string_view::npos;
}

// The library reads a number of more than nine digits in a duration
// wrongly (it wraps or is cut short, so a length of ages could read as a
// week). A DURATION holding one, or an RDATE (whose periods may hold a
// duration), is left out as a value that cannot be read.
constexpr std::size_t MAXIMUM_DURATION_DIGITS = 9;

bool holdsUnreadableDuration(std::string_view line)
{
    const std::string_view name = propertyName(line);
    if (!equalNoCase(name, "DURATION") && !equalNoCase(name, "RDATE")) return false;
    const std::size_t value = valueStart(line);
    if (value == std::string_view::npos) return false;
    std::size_t run = 0;
    for (char c : line.substr(value)) {
        run = c >= '0' && c <= '9' ? run + 1 : 0;
        if (run > MAXIMUM_DURATION_DIGITS) return true;
    }
    return false;
}

bool isFramedText(std::string_view name)
{
    return equalNoCase(name, "UID") || equalNoCase(name, "SUMMARY") || equalNoCase(name, "LOCATION") ||
           equalNoCase(name, "DESCRIPTION") || equalNoCase(name, "URL");
}

bool isParticipant(std::string_view name) { return equalNoCase(name, "ATTENDEE") || equalNoCase(name, "ORGANIZER"); }

// The line as the parser is to get it, in out: framed text values, and a
// CN parameter quoted (the parser keeps a quoted parameter as written).
void lineForParser(std::string_view line, std::string& out)
{
    const std::string_view name = propertyName(line);
    const bool framed = isFramedText(name);
    const std::size_t value = framed || isParticipant(name) ? valueStart(line) : std::string_view::npos;
    if (value == std::string_view::npos) {
        out.assign(line);
        return;
    }
    if (framed) {
        out.assign(line.substr(0, value));
        out += TEXT_FRAME;
        out.append(line.substr(value));
        out += TEXT_FRAME;
        return;
    }
    // Parameters: ';'-separated up to the value, quotes kept together.
    std::size_t at = nameEnd(line);
    out.assign(line.substr(0, at));
    while (at < value - 1) {
        std::size_t end = at + 1;
        bool quoted = false;
        for (; end < value - 1; ++end) {
            if (line[end] == '"') quoted = !quoted;
            if (line[end] == ';' && !quoted) break;
        }
        const std::string_view parameter = line.substr(at + 1, end - at - 1);  // without the ';'
        out += ';';
        const auto equals = parameter.find('=');
        const std::string_view parameterValue =
            equals == std::string_view::npos ? std::string_view() : parameter.substr(equals + 1);
        if (equals != std::string_view::npos && equalNoCase(parameter.substr(0, equals), "CN") &&
            parameterValue.find('"') == std::string_view::npos) {
            out.append(parameter.substr(0, equals + 1));
            out += '"';
            out += TEXT_FRAME;
            out.append(parameterValue);
            out += TEXT_FRAME;
            out += '"';
        } else {
            out.append(parameter);
        }
        at = end;
    }
    out += ':';
    out.append(line.substr(value));
}

struct ParserDeleter {
    void operator()(icalparser* parser) const { libical::icalparser_free(parser); }
};

}  // namespace

void ComponentDeleter::operator()(icalcomponent* component) const { libical::icalcomponent_free(component); }

std::vector<Component> parsedComponents(std::string_view text)
{
    std::vector<Component> components;
    // The iCalendar library is loaded by the first parse, so an empty store
    // or a window no file can touch never loads it; without the library no
    // file can be read, and each is skipped as unreadable.
    if (!libical::available()) return components;
    // A malformed file must never end the process from inside the parser.
    static const bool errorsNotFatal = (libical::icalerror_set_errors_are_fatal(0), true);
    (void)errorsNotFatal;

    // The depth is counted first, so a refused file costs no parse.
    int depth = 0;
    {
        ContentLines lines(text);
        std::string_view line;
        while (lines.next(line)) {
            const std::string_view name = propertyName(line);
            if (equalNoCase(name, "BEGIN")) {
                if (++depth > MAXIMUM_DEPTH) return components;
            } else if (equalNoCase(name, "END") && depth > 0) {
                --depth;
            }
        }
    }

    std::unique_ptr<icalparser, ParserDeleter> parser(libical::icalparser_new());
    if (!parser) return components;
    ContentLines lines(text);
    std::string_view line;
    depth = 0;
    std::string fed;
    while (lines.next(line)) {
        const std::string_view name = propertyName(line);
        if (equalNoCase(name, "BEGIN")) {
            ++depth;
        } else if (equalNoCase(name, "END")) {
            if (depth == 0) continue;  // closes nothing
            --depth;
        } else if (holdsUnreadableDuration(line)) {
            continue;
        }
        lineForParser(line, fed);
        if (icalcomponent* done = libical::icalparser_add_line(parser.get(), fed.data())) {
            components.emplace_back(done);
        }
    }
    // A component cut off before its END (a file being written, say) is
    // left out with the parser.
    return components;
}

std::string_view textValue(const char* framed)
{
    std::string_view text = framed;
    if (text.size() >= 2 && text.front() == TEXT_FRAME && text.back() == TEXT_FRAME) {
        text.remove_prefix(1);
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace platform::ical
