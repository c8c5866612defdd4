#pragma once
// Parsing one calendar file: the content lines go to the iCalendar parser
// one by one, so that what it reads is exactly what the textual look at the
// file read, and so that it never sees what makes it complain on standard
// error (an END with nothing open).

#include <libical/ical.h>

#include <memory>
#include <string_view>
#include <vector>

namespace platform::ical {

// The values of UID, SUMMARY, LOCATION, DESCRIPTION and URL, and a
// participant's CN, arrive from the parser framed by this mark, so that the
// blanks the parser would trim at their ends are kept (two UIDs that differ
// only by a trailing blank name two events); textValue takes the frame off.
inline constexpr char TEXT_FRAME = '\x01';

struct ComponentDeleter {
    void operator()(icalcomponent* component) const;
};
using Component = std::unique_ptr<icalcomponent, ComponentDeleter>;

// The top-level components of the text, in file order: usually one
// VCALENDAR, sometimes bare VEVENTs or several calendars. Nothing for a
// file that nests components unreasonably deep.
std::vector<Component> parsedComponents(std::string_view text);

// A framed text as written (after unfolding and unescaping).
std::string_view textValue(const char* framed);

}  // namespace platform::ical
