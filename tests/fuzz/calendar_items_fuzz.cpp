// The items of one Akonadi calendar (the input's records, split at every
// 0x1E byte), read over a week window as the helper reads them: the items
// the textual look keeps must give exactly the events all the items give,
// with moved occurrences, revisions and events without UIDs.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/linux/calendar/kde/item_events.h"
#include "platform/linux/calendar/kde/window_items.h"
#include "tests/fuzz/calendar_week.h"

namespace {

using fuzz_test::WEEK_END;
using fuzz_test::WEEK_START;

// The events of the items, read as the KDE calendar source reads a calendar.
std::vector<std::tuple<std::string, std::string, double, double>> eventsOf(
    const std::vector<platform::kde::CalendarItem>& items)
{
    platform::ical::CalendarContext context{std::make_shared<platform::EKCalendar>(), {}};
    platform::selection::EarliestOccurrences earliest(platform::EVENTS_LISTED_AT_MOST);
    std::size_t group = 0;
    platform::kde::addItemEvents(items, context, WEEK_START, WEEK_END, 0, group, earliest);
    std::vector<std::tuple<std::string, std::string, double, double>> events;
    for (const auto& event : earliest.events()) {
        events.emplace_back(event.calendarItemIdentifier, event.title.value_or(""), event.startDate.value_or(0),
                            event.endDate.value_or(0));
    }
    return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_test::useBerlinClock();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<platform::kde::CalendarItem> all;
    platform::kde::WindowItems window(WEEK_START, WEEK_END);
    std::size_t start = 0;
    while (start <= input.size()) {
        const std::size_t end = std::min(input.find('\x1e', start), input.size());
        const std::string identifier = std::to_string(all.size());
        all.push_back({std::string(input.substr(start, end - start)), identifier});
        window.add(all.back().text, identifier);
        start = end + 1;
    }
    if (eventsOf(window.take()) != eventsOf(all)) std::abort();
    return 0;
}
