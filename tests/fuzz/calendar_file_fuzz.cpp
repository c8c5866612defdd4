// One calendar file read as the helper reads it, over a week window: the
// parse must never crash, every listed time must lie in the years 1 to
// 9999, and the textual look must never rule out a file in which the parse
// finds an occurrence in the window.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/linux/calendar/ical/window_events.h"
#include "platform/linux/calendar/ical/window_prefilter.h"
#include "tests/fuzz/calendar_week.h"

using fuzz_test::WEEK_END;
using fuzz_test::WEEK_START;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_test::useBerlinClock();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    platform::ical::CalendarContext context{std::make_shared<platform::EKCalendar>(), {}};
    platform::selection::EarliestOccurrences earliest(platform::EVENTS_LISTED_AT_MOST);
    platform::ical::addEventsInWindow(text, context, "fuzz", WEEK_START, WEEK_END, {}, earliest);
    const std::vector<platform::EKEvent> events = earliest.events();
    fuzz_test::checkListedTimes(events);
    // The look runs on every file, whatever the parser makes of it.
    const bool mayTouch = platform::ical::mayTouchWindow(text, WEEK_START, WEEK_END);
    if (!events.empty() && !mayTouch) std::abort();
    return 0;
}
