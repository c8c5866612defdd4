#pragma once
// The earliest-starting occurrences of a query, chosen as the sources are
// read: only those that can still be among the listed ones are kept, and
// each holds its series' properties by reference, so a dense series with a
// long description costs one copy of the description, not one per
// occurrence.

#include <cstddef>
#include <memory>
#include <tuple>
#include <vector>

#include "platform/calendar.h"

namespace platform::selection {

// Where an occurrence stands in the store's order: its source's position
// in the join, then the source's own order of what it reads (a calendar, a
// file), then the order in which the source found it there.
struct Place {
    std::size_t source = 0;
    std::size_t group = 0;
    std::size_t order = 0;

    auto operator<=>(const Place&) const = default;
};

struct Occurrence {
    platform::Date start;
    platform::Date end;
    bool allDay;
    std::shared_ptr<const platform::EKEvent> series;  // everything but the times
    Place place;
};

class EarliestOccurrences {
public:
    explicit EarliestOccurrences(std::size_t capacity) : capacity(capacity) {}

    // Whether an occurrence starting then, at that place, would be kept
    // now: a source may ask before it reads an occurrence's properties.
    bool admits(platform::Date start, const Place& place) const;

    // Keeps the occurrence when it is among the capacity earliest by start;
    // equal starts go to the earlier place.
    void add(Occurrence occurrence);

    // Offers every occurrence the other selection kept.
    void addAll(const EarliestOccurrences& other);

    // The kept occurrences in store order (source by source, group by
    // group, each group's in time order) as events, each with its own copy
    // of its series' properties.
    std::vector<platform::EKEvent> events() const;

private:
    std::size_t capacity;
    std::vector<Occurrence> heap;  // the latest kept on top
};

}  // namespace platform::selection
