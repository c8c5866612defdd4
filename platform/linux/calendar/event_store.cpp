// Queries over every source, in the store's order, into one selection of
// the earliest occurrences. The caller has checked access; a source that
// cannot be read lists nothing.

#include "platform/calendar.h"
#include "platform/confinement.h"
#include "platform/linux/calendar/calendar_sources.h"
#include "platform/linux/calendar/source/earliest_occurrences.h"

namespace platform {

EKEventStore::EKEventStore() = default;

EKPredicate EKEventStore::predicateForEventsWithStartDate(Date startDate, Date endDate) const
{
    return {startDate, endDate};
}

// Equal starts are listed in store order (the caller sorts by start,
// stably), so the selection settles ties by source, then by each source's
// own order.
std::vector<EKEvent> EKEventStore::eventsMatchingPredicate(const EKPredicate& predicate)
{
    confineProcess(Confinement::CalendarEvents);
    source::EarliestOccurrences earliest(EVENTS_LISTED_AT_MOST);
    const auto sources = calendar::calendarSources();
    for (std::size_t position = 0; position < sources.size(); ++position) {
        sources[position]->addEventsInWindow(predicate.startDate, predicate.endDate, position, earliest);
    }
    return earliest.events();
}

}  // namespace platform
