#pragma once
// Thunderbird's calendars as one of the event store's sources: the local
// and offline-cached calendars of the user's default profiles.

#include "platform/linux/calendar/source/calendar_source.h"

namespace platform::thunderbird {

// Readable when a default profile holds a readable calendar database (no
// database is opened to say so). Its calendars in profile order, each
// profile's in title order, a calendar's occurrences in time order. A
// database that is locked, damaged or of an unknown schema adds nothing.
class ProfileSource final : public source::CalendarSource {
public:
    bool readable() const override;
    void addEventsInWindow(platform::Date from, platform::Date to, std::size_t position,
                           source::Clock::time_point deadline, selection::EarliestOccurrences& earliest) const override;
};

}  // namespace platform::thunderbird
