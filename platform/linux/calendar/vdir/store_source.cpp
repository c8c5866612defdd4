#include "platform/linux/calendar/vdir/store_source.h"

#include <string>

#include "platform/linux/calendar/ical/window_events.h"
#include "platform/linux/calendar/vdir/calendar_folders.h"
#include "platform/linux/calendar/vdir/candidate_files.h"
#include "platform/linux/calendar/vdir/store_access.h"
#include "platform/linux/calendar/vdir/store_folder.h"

namespace platform::vdir {
namespace {

// An event without a UID is known by its file's name.
std::string withoutExtension(const std::string& fileName) { return fileName.substr(0, fileName.rfind('.')); }

}  // namespace

platform::EKAuthorizationStatus StoreSource::access() const { return storeAuthorization(); }

std::optional<std::string> StoreSource::create() const { return grantAccess(); }

bool StoreSource::readable() const { return storeAuthorization() == platform::EKAuthorizationStatusFullAccess; }

void StoreSource::addEventsInWindow(platform::Date from, platform::Date to, std::size_t position,
                                    source::Clock::time_point deadline, selection::EarliestOccurrences& earliest) const
{
    auto store = storeFolder();
    if (!store) return;
    const auto calendars = calendarFolders(*store);
    const auto files = candidateFiles(calendars, from, to);
    // A file is read whole or not at all; files left when the time is up
    // add nothing.
    for (std::size_t file = 0; file < files.size() && source::Clock::now() < deadline; ++file) {
        const CandidateFile& candidate = files[file];
        ical::addEventsInWindow(candidate.text, candidate.calendar->context, withoutExtension(candidate.name), from, to,
                                selection::Place{position, file, 0}, earliest);
    }
}

}  // namespace platform::vdir
