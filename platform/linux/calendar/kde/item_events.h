#pragma once
// The events of one Akonadi calendar's items, through the one occurrence
// engine.

#include <cstddef>
#include <vector>

#include "platform/calendar.h"
#include "platform/linux/calendar/ical/calendar_context.h"
#include "platform/linux/calendar/kde/window_items.h"
#include "platform/linux/calendar/selection/earliest_occurrences.h"

namespace platform::kde {

// Adds the occurrences the items hold in [from, to) to earliest. The items
// with UIDs are expanded together (an occurrence moved into an item of its
// own must meet its series); an item holding an event without a UID is
// expanded alone, under the item's own identifier. group is the next
// expansion's place in store order, and moves on with each expansion.
void addItemEvents(const std::vector<CalendarItem>& items, const ical::CalendarContext& context, Date from, Date to,
                   std::size_t position, std::size_t& group, selection::EarliestOccurrences& earliest);

}  // namespace platform::kde
