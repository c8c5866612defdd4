#include "platform/linux/calendar/selection/earliest_occurrences.h"

#include <algorithm>
#include <tuple>

namespace platform::selection {
namespace {

bool listedEarlier(const Occurrence& a, const Occurrence& b)
{
    return std::tie(a.start, a.place) < std::tie(b.start, b.place);
}

bool inStoreOrder(const Occurrence& a, const Occurrence& b)
{
    return std::tie(a.place.source, a.place.group, a.start, a.place.order) <
           std::tie(b.place.source, b.place.group, b.start, b.place.order);
}

}  // namespace

bool EarliestOccurrences::admits(platform::Date start, const Place& place) const
{
    if (capacity == 0) return false;
    if (heap.size() < capacity) return true;
    return std::tie(start, place) < std::tie(heap.front().start, heap.front().place);
}

void EarliestOccurrences::add(Occurrence occurrence)
{
    if (!admits(occurrence.start, occurrence.place)) return;
    if (heap.size() == capacity) {
        std::pop_heap(heap.begin(), heap.end(), listedEarlier);
        heap.pop_back();
    }
    heap.push_back(std::move(occurrence));
    std::push_heap(heap.begin(), heap.end(), listedEarlier);
}

void EarliestOccurrences::addAll(const EarliestOccurrences& other)
{
    for (const Occurrence& occurrence : other.heap) add(occurrence);
}

std::vector<platform::EKEvent> EarliestOccurrences::events() const
{
    std::vector<Occurrence> kept = heap;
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

}  // namespace platform::selection
