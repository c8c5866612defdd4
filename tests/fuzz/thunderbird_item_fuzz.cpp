// One stored Thunderbird item rebuilt as iCalendar components and read over
// a week window, from arbitrary row values. The input's NUL bytes separate
// the values (a database text never holds one): the item's id, then for
// each row its title, flags, start and its zone, end and its zone,
// recurrence id, stamp, one property with one parameter, one participant
// line and one rule line. Whatever the values, the item is built (no
// stored value opens or closes a component of its own) and every listed
// time lies in the years 1 to 9999.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/calendar/ical/window_events.h"
#include "platform/linux/calendar/thunderbird/item_components.h"
#include "tests/fuzz/calendar_week.h"

namespace {

namespace thunderbird = platform::thunderbird;

using fuzz_test::WEEK_END;
using fuzz_test::WEEK_START;
constexpr std::size_t ROWS_AT_MOST = 4;

class Values {
public:
    explicit Values(std::string_view input) : rest(input) {}

    bool empty() const { return done; }

    std::string next()
    {
        if (done) return {};
        const auto end = rest.find('\0');
        std::string value(rest.substr(0, end));
        if (end == std::string_view::npos) {
            done = true;
        } else {
            rest.remove_prefix(end + 1);
        }
        return value;
    }

    // A number as the database gives one; an empty value is none.
    std::optional<std::int64_t> number()
    {
        const std::string text = next();
        if (text.empty()) return std::nullopt;
        return std::strtoll(text.c_str(), nullptr, 10);
    }

    std::optional<thunderbird::StoredTime> time()
    {
        auto microseconds = number();
        std::string zone = next();
        if (!microseconds) return std::nullopt;
        return thunderbird::StoredTime{*microseconds, std::move(zone)};
    }

private:
    std::string_view rest;
    bool done = false;
};

thunderbird::StoredItem itemOf(std::string_view input)
{
    Values values(input);
    thunderbird::StoredItem item{values.next(), {}, {}};
    while (!values.empty() && item.events.size() < ROWS_AT_MOST) {
        thunderbird::StoredEvent event;
        std::string title = values.next();
        if (!title.empty()) event.title = std::move(title);
        event.flags = values.number().value_or(0);
        event.start = values.time();
        event.end = values.time();
        if (auto recurrenceId = values.number()) event.recurrenceId = thunderbird::StoredTime{*recurrenceId, "UTC"};
        event.stamp = values.number();
        thunderbird::StoredProperty property{values.next(), values.next(), {}};
        std::string parameterName = values.next();
        property.parameters.emplace_back(std::move(parameterName), values.next());
        event.properties.push_back(std::move(property));
        event.participantLines.push_back(values.next());
        item.recurrenceLines.push_back(values.next());
        item.events.push_back(std::move(event));
    }
    return item;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_test::useBerlinClock();
    const thunderbird::StoredItem item = itemOf(std::string_view(reinterpret_cast<const char*>(data), size));
    std::vector<platform::ical::Component> components;
    components.push_back(thunderbird::itemComponents(item));
    // Null only when the parsed stored lines did not come back as one
    // calendar of one event for each row.
    if (!components.front()) std::abort();

    platform::ical::CalendarContext context{std::make_shared<platform::EKCalendar>(), {}};
    platform::selection::EarliestOccurrences earliest(platform::EVENTS_LISTED_AT_MOST);
    platform::ical::addEventsInWindow(components, context, "", WEEK_START, WEEK_END, {}, earliest);
    fuzz_test::checkListedTimes(earliest.events());
    return 0;
}
