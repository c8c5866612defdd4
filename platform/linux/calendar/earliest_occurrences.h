#pragma once
// The earliest-starting occurrences of a query, chosen as files are read:
// only those that can still be among the listed ones are kept, and each
// holds its series' properties by reference, so a dense series with a long
// description costs one copy of the description, not one per occurrence.

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/calendar.h"

namespace platform::vdir {

struct Occurrence {
    platform::Date start;
    platform::Date end;
    bool allDay;
    std::shared_ptr<const platform::EKEvent> series;  // everything but the times
    std::size_t file;                                 // position of the file in store order
    std::size_t order;                                // position among the file's occurrences as they were found
};

class EarliestOccurrences {
public:
    explicit EarliestOccurrences(std::size_t capacity) : capacity_(capacity) {}

    // Keeps the occurrence when it is among the capacity earliest by start;
    // equal starts go to the earlier file, then the earlier found.
    void add(Occurrence occurrence);

    // The kept occurrences in store order (file by file, each file's in time
    // order) as events, each with its own copy of its series' properties.
    std::vector<platform::EKEvent> events() const;

private:
    std::size_t capacity_;
    std::vector<Occurrence> heap_;  // the latest kept on top
};

}  // namespace platform::vdir
