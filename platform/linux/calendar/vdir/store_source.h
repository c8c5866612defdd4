#pragma once
// The vdir store as one of the event store's sources.

#include "platform/linux/calendar/source/calendar_source.h"

namespace platform::vdir {

// Readable when the store folder is (store_access.h). Its calendars in
// folder-name order, each calendar's files in name order, a file's
// occurrences in time order; each file is looked at cheaply before it is
// parsed, and a file that cannot be read adds nothing.
class StoreSource final : public source::CalendarSource {
public:
    bool readable() const override;
    void addEventsInWindow(platform::Date from, platform::Date to, std::size_t position,
                           source::Clock::time_point deadline, selection::EarliestOccurrences& earliest) const override;
};

}  // namespace platform::vdir
