// Queries over the calendar folders: every .ics file of every calendar, in
// folder and file name order, each looked at cheaply before it is parsed.

#include <libical/ical.h>

#include "platform/calendar.h"
#include "platform/linux/calendar/calendar_file.h"
#include "platform/linux/calendar/calendar_folders.h"
#include "platform/linux/calendar/file_contents.h"
#include "platform/linux/calendar/store_folder.h"
#include "platform/linux/calendar/window_prefilter.h"

namespace platform {
namespace {

// One event per file is the rule; a file far beyond this is no calendar
// entry a person wrote, and reading it would hold up every answer.
constexpr std::size_t MAXIMUM_EVENT_FILE_SIZE = 8 * 1024 * 1024;

std::string withoutExtension(const std::string& fileName) { return fileName.substr(0, fileName.rfind('.')); }

void appendCalendarEvents(const linux_calendar::CalendarFolder& folder, const EKPredicate& window,
                          linux_calendar::RuleSteps& steps, std::vector<EKEvent>& events)
{
    for (const auto& name : linux_calendar::eventFileNames(folder.path)) {
        auto text = linux_calendar::fileContents(folder.path + "/" + name, MAXIMUM_EVENT_FILE_SIZE);
        if (!text || !linux_calendar::mayTouchWindow(*text, window.startDate, window.endDate)) continue;
        linux_calendar::appendEventsInWindow(*text, folder, withoutExtension(name), window.startDate,
                                             window.endDate, steps, events);
    }
}

}  // namespace

struct EKEventStore::Backend {};

EKEventStore::EKEventStore() : backend_(std::make_unique<Backend>())
{
    // A malformed file must never end the process from inside the parser.
    icalerror_set_errors_are_fatal(0);
}

EKEventStore::~EKEventStore() = default;

EKPredicate EKEventStore::predicateForEventsWithStartDate(Date startDate, Date endDate) const
{
    return {startDate, endDate};
}

std::vector<EKEvent> EKEventStore::eventsMatchingPredicate(const EKPredicate& predicate)
{
    std::vector<EKEvent> events;
    auto store = linux_calendar::storeFolder();
    if (!store || authorizationStatusForEntityType(EKEntityTypeEvent) != EKAuthorizationStatusFullAccess) {
        return events;
    }
    linux_calendar::RuleSteps steps;
    for (const auto& folder : linux_calendar::calendarFolders(*store)) {
        appendCalendarEvents(folder, predicate, steps, events);
    }
    return events;
}

}  // namespace platform
