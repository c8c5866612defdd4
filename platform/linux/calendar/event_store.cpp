// Queries over every source into one selection of the earliest
// occurrences, the sources read side by side under the answer's deadline.
// The caller has checked access; a source that cannot be read lists
// nothing.

#include "platform/calendar.h"
#include "platform/confinement.h"
#include "platform/linux/calendar/calendar_sources.h"
#include "platform/linux/calendar/source/side_by_side.h"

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
    // Still alone on the main thread: the sources are found and made ready
    // to read. Nothing of a calendar has been read yet.
    const auto found = calendar::findSources();
    // Before anything outside is read, and while no other thread runs.
    confineProcess(Confinement::CalendarEvents);
    // From here on the sources' threads run, and read calendar data.
    return source::readSideBySide(found, predicate.startDate, predicate.endDate, calendar::answerDeadline());
}

}  // namespace platform
