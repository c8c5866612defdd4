// Queries over the calendar folders: every .ics file of every calendar, in
// folder and file name order, each looked at cheaply before it is parsed.
// The caller has checked access; a store that cannot be read lists nothing.

#include "platform/calendar.h"
#include "platform/linux/calendar/calendar_file.h"
#include "platform/linux/calendar/calendar_folders.h"
#include "platform/linux/calendar/candidate_files.h"
#include "platform/linux/calendar/earliest_occurrences.h"
#include "platform/linux/calendar/store_folder.h"
#include "platform/linux/eds/calendars.h"

namespace platform {
namespace {

std::string withoutExtension(const std::string& fileName) { return fileName.substr(0, fileName.rfind('.')); }

}  // namespace

EKEventStore::EKEventStore() = default;

EKPredicate EKEventStore::predicateForEventsWithStartDate(Date startDate, Date endDate) const
{
    return {startDate, endDate};
}

std::vector<EKEvent> EKEventStore::eventsMatchingPredicate(const EKPredicate& predicate)
{
    // The desktop's calendars first, then the vdir store's; the caller sorts
    // by start, stably, so this order settles ties.
    std::vector<EKEvent> events;
    eds::appendEventsInWindow(predicate.startDate, predicate.endDate, events);
    platform::vdir::EarliestOccurrences earliest(EVENTS_LISTED_AT_MOST);
    auto store = platform::vdir::storeFolder();
    if (!store) return events;
    const auto calendars = platform::vdir::calendarFolders(*store);
    const auto files = platform::vdir::candidateFiles(calendars, predicate.startDate, predicate.endDate);
    for (std::size_t position = 0; position < files.size(); ++position) {
        const auto& file = files[position];
        platform::vdir::readEventsInWindow(file.text, *file.calendar, withoutExtension(file.name), predicate.startDate,
                                           predicate.endDate, position, earliest);
    }
    for (EKEvent& event : earliest.events()) events.push_back(std::move(event));
    return events;
}

}  // namespace platform
