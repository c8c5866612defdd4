#pragma once
// The vdir store as one of the event store's sources.

#include <optional>
#include <string>

#include "platform/calendar.h"
#include "platform/linux/calendar/source/calendar_source.h"

namespace platform::vdir {

// Readable when the store folder is (store_access.h). Its calendars in
// folder-name order, each calendar's files in name order, a file's
// occurrences in time order; each file is looked at cheaply before it is
// parsed, and a file that cannot be read adds nothing.
class StoreSource final : public source::CalendarSource {
public:
    // Access to the store alone, from its folder: none, not determined; one
    // the user keeps the helper out of, denied; else full access.
    platform::EKAuthorizationStatus access() const;
    // How the store comes to be, for a request for access: its folder is
    // created when missing. Nothing when the store can then be read, else
    // why not.
    std::optional<std::string> create() const;

    bool readable() const override;
    void addEventsInWindow(platform::Date from, platform::Date to, std::size_t position,
                           source::Clock::time_point deadline, selection::EarliestOccurrences& earliest) const override;
};

}  // namespace platform::vdir
