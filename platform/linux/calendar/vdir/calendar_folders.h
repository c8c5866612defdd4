#pragma once
// The calendars of the store: one folder each, in folder-name order, with
// an optional "displayname" file (the title) and "owner" file (the user's
// own addresses, one a line).

#include <string>
#include <vector>

#include "platform/linux/calendar/ical/calendar_context.h"

namespace platform::vdir {

struct CalendarFolder {
    std::string path;
    ical::CalendarContext context;  // the title, and the owner file's addresses
};

// Hidden folders and anything that is not a folder are left out.
std::vector<CalendarFolder> calendarFolders(const std::string& store);

struct FolderEntry {
    std::string name;
    bool regular;  // the folder listing says it is a regular file (else: unknown)
};

// The .ics files of a calendar folder, in name order; hidden files (sync
// tools' temporary files) are left out.
std::vector<FolderEntry> eventFiles(const std::string& folder);

}  // namespace platform::vdir
