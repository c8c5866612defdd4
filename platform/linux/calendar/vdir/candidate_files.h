#pragma once
// The files of the store that may hold events of a window, read whole.

#include <string>
#include <vector>

#include "platform/calendar.h"
#include "platform/linux/calendar/vdir/calendar_folders.h"

namespace platform::vdir {

struct CandidateFile {
    const CalendarFolder* calendar;
    std::string name;
    std::string text;
};

// In store order: calendars in folder-name order, files in name order.
// Files that cannot be read, are too large or that the textual look rules
// out of the window are left out.
std::vector<CandidateFile> candidateFiles(const std::vector<CalendarFolder>& calendars, platform::Date from,
                                          platform::Date to);

}  // namespace platform::vdir
