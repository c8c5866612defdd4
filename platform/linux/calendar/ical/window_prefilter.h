#pragma once
// A cheap textual look at calendar text (a file, a stored item), so that
// most of what lies outside the window is never handed to the iCalendar
// parser.

#include <string_view>

#include "platform/calendar.h"

namespace platform::ical {

// False only when no event of the text can touch the window: every VEVENT
// has a start date and a last possible end date (from DTEND, or the UNTIL of
// its rule) that lie a safe margin outside the window. Anything the look
// cannot settle (no date, DURATION, RDATE, a rule without UNTIL, odd
// formatting) counts as possibly in the window.
bool mayTouchWindow(std::string_view text, platform::Date from, platform::Date to);

}  // namespace platform::ical
