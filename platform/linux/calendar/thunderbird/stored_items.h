#pragma once
// The rows of one calendar's events in a Thunderbird calendar database
// (local.sqlite, cache.sqlite), as they are stored.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::thunderbird {

// A stored time: microseconds since 1970 and the zone it was written in,
// "UTC", "floating" (the clock reading stored as if it were UTC) or a TZID.
struct StoredTime {
    std::int64_t microseconds = 0;
    std::string zone;
};

struct StoredProperty {
    std::string name;
    std::string value;
    std::vector<std::pair<std::string, std::string>> parameters;
};

// One row of cal_events: a series or a single event, or, with a
// recurrence id, one changed occurrence of a series.
struct StoredEvent {
    std::optional<std::string> title;
    std::int64_t flags = 0;
    std::optional<StoredTime> start;
    std::optional<StoredTime> end;
    std::optional<StoredTime> recurrenceId;
    std::optional<std::int64_t> stamp;
    std::optional<std::int64_t> lastModified;
    std::vector<StoredProperty> properties;
    std::vector<std::string> participantLines;  // ATTENDEE and ORGANIZER content lines
};

// An item: every row of one id, the series first.
struct StoredItem {
    std::string id;
    std::vector<StoredEvent> events;
    std::vector<std::string> recurrenceLines;  // RRULE, RDATE, EXDATE, EXRULE content lines
};

// The flags Thunderbird keeps on a row.
inline constexpr std::int64_t FLAG_ALL_DAY = 8;
inline constexpr std::int64_t FLAG_RECURRENCE_ID_ALL_DAY = 512;

}  // namespace platform::thunderbird
