#pragma once
// The items of one Akonadi calendar that the occurrence engine needs for a
// window, picked by a cheap textual look, so that most items outside the
// window are never parsed nor kept parsed until the calendar is complete.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/calendar.h"

namespace platform::kde {

struct CalendarItem {
    std::string text;
    std::string fallbackIdentifier;  // for an event without a UID
};

// The engine reads a calendar's items together: an occurrence moved into an
// item of its own must meet its series, and of the revisions of an event
// only the latest counts. So an item is left out only when no item sharing
// one of its UIDs may touch the window (the window pre-check, per item);
// an item holding an event without a UID is expanded alone and is left out
// when it cannot touch the window. Where the look cannot read an item's
// UIDs as the parser would, the calendar keeps every item.
class WindowItems {
public:
    WindowItems(platform::Date from, platform::Date to) : from(from), to(to) {}

    void add(std::string_view text, std::string_view fallbackIdentifier);

    // The items needed, in the order they were added; starts afresh.
    std::vector<CalendarItem> take();

private:
    struct Held {
        CalendarItem item;
        std::vector<std::string> uids;  // empty for an item expanded alone
        bool needed = false;            // may touch the window by itself
    };

    const platform::Date from;
    const platform::Date to;
    std::vector<Held> held;
    std::set<std::string> neededUids;  // of the items that may touch the window
    bool keepAll = false;              // an item's UIDs could not be read
};

}  // namespace platform::kde
