#include "platform/linux/calendar/earliest_occurrences.h"

#include <algorithm>
#include <tuple>

namespace platform::vdir {
namespace {

bool listedEarlier(const Occurrence& a, const Occurrence& b)
{
    return std::tie(a.start, a.file, a.order) < std::tie(b.start, b.file, b.order);
}

bool inStoreOrder(const Occurrence& a, const Occurrence& b)
{
    return std::tie(a.file, a.start, a.order) < std::tie(b.file, b.start, b.order);
}

}  // namespace

void EarliestOccurrences::add(Occurrence occurrence)
{
    if (capacity_ == 0) return;
    if (heap_.size() < capacity_) {
        heap_.push_back(std::move(occurrence));
        std::push_heap(heap_.begin(), heap_.end(), listedEarlier);
        return;
    }
    if (!listedEarlier(occurrence, heap_.front())) return;
    std::pop_heap(heap_.begin(), heap_.end(), listedEarlier);
    heap_.back() = std::move(occurrence);
    std::push_heap(heap_.begin(), heap_.end(), listedEarlier);
}

std::vector<platform::EKEvent> EarliestOccurrences::events() const
{
    std::vector<Occurrence> kept = heap_;
    std::sort(kept.begin(), kept.end(), inStoreOrder);
    std::vector<platform::EKEvent> events;
    events.reserve(kept.size());
    for (const Occurrence& occurrence : kept) {
        platform::EKEvent event = *occurrence.series;
        event.startDate = occurrence.start;
        event.endDate = occurrence.end;
        event.isAllDay = occurrence.allDay;
        events.push_back(std::move(event));
    }
    return events;
}

}  // namespace platform::vdir
