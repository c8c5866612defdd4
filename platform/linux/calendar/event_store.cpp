// Queries over the calendar folders: every .ics file of every calendar, in
// folder and file name order, each looked at cheaply before it is parsed.

#include <libical/ical.h>

#include "platform/calendar.h"
#include "platform/linux/calendar/calendar_file.h"
#include "platform/linux/calendar/calendar_folders.h"
#include "platform/linux/calendar/candidate_files.h"
#include "platform/linux/calendar/store_folder.h"
#include "platform/linux/eds/calendars.h"

namespace platform {
namespace {

std::string withoutExtension(const std::string& fileName) { return fileName.substr(0, fileName.rfind('.')); }

}  // namespace

struct EKEventStore::Backend {};

EKEventStore::EKEventStore() : backend_(std::make_unique<Backend>()) {}

EKEventStore::~EKEventStore() = default;

EKPredicate EKEventStore::predicateForEventsWithStartDate(Date startDate, Date endDate) const
{
    return {startDate, endDate};
}

std::vector<EKEvent> EKEventStore::eventsMatchingPredicate(const EKPredicate& predicate)
{
    // The desktop's calendars first, then the vdir store's.
    std::vector<EKEvent> events;
    eds::appendEventsInWindow(predicate.startDate, predicate.endDate, events);
    auto store = platform::vdir::storeFolder();
    if (!store || platform::vdir::storeAuthorization() != EKAuthorizationStatusFullAccess) {
        return events;
    }
    const auto calendars = platform::vdir::calendarFolders(*store);
    platform::vdir::RuleSteps steps;
    for (const auto& file : platform::vdir::candidateFiles(calendars, predicate.startDate, predicate.endDate)) {
        platform::vdir::appendEventsInWindow(file.text, *file.calendar, withoutExtension(file.name),
                                             predicate.startDate, predicate.endDate, steps, events);
    }
    return events;
}

}  // namespace platform
