#pragma once
// The calendars of the store: one folder each, in folder-name order, with
// an optional "displayname" file (the title) and "owner" file (the user's
// own addresses, one a line).

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/calendar.h"

namespace platform::vdir {

struct CalendarFolder {
    std::string path;
    std::shared_ptr<const platform::EKCalendar> calendar;
    std::vector<std::string> ownerAddresses;  // as platform::mail_address gives them
};

// An address of the user (a line of an owner file, with or without
// "mailto:") in the form participants' addresses take; nothing when it names
// no address.
std::optional<std::string> ownerAddressForm(std::string_view address);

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
