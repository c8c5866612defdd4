#include "calendar/events.h"

#include <algorithm>
#include <vector>

#include "calendar/access_word.h"
#include "calendar/event_record.h"
#include "calendar/iso_time.h"
#include "calendar/say.h"

namespace {

// A store event without a start or an end, or with one no date can show,
// has no place in a list ordered by start and is left out. So is one with
// a time outside the years 1 to 9999: a host reading every time as
// YYYY-MM-DDThh:mm:ssZ would refuse the whole reply for it.
bool hasWritableTimes(const platform::EKEvent& event)
{
    return event.startDate && event.endDate && IsoFormatter::inFourDigitYears(*event.startDate) &&
           IsoFormatter::inFourDigitYears(*event.endDate);
}

std::vector<platform::EKEvent> earliestEvents(std::vector<platform::EKEvent> fetched)
{
    std::erase_if(fetched, [](const platform::EKEvent& event) { return !hasWritableTimes(event); });
    std::stable_sort(fetched.begin(), fetched.end(), [](const platform::EKEvent& a, const platform::EKEvent& b) {
        return *a.startDate < *b.startDate;
    });
    if (fetched.size() > platform::EVENTS_LISTED_AT_MOST) fetched.resize(platform::EVENTS_LISTED_AT_MOST);
    return fetched;
}

}  // namespace

Message eventListing(platform::Date from, platform::Date to)
{
    const std::string access = currentAccessWord();
    if (access != "granted") return Message{{"type", "events"}, {"error", access}};

    platform::EKEventStore store;
    auto fetched = store.eventsMatchingPredicate(store.predicateForEventsWithStartDate(from, to));
    Message records = Message::array();
    for (const auto& event : earliestEvents(std::move(fetched))) records.push_back(eventRecord(event));
    return Message{{"type", "events"}, {"events", std::move(records)}};
}

void events(platform::Date from, platform::Date to) { say(eventListing(from, to)); }
