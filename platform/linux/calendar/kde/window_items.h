#pragma once
// The items of one Akonadi calendar that the occurrence engine needs for a
// window, picked by a cheap textual look, so that most items outside the
// window are never parsed nor kept parsed until the calendar is complete.

#include <cstddef>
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

// The largest item kept, as the vdir store's largest file: one event's
// text is a few kilobytes.
inline constexpr std::size_t MAXIMUM_ITEM_SIZE = 8 * 1024 * 1024;

// Whether every item of the calendar came, or the reading left it before
// its end (the time was up, a fetch failed).
enum class Calendar { Complete, CutShort };

// The engine reads a calendar's items together: an occurrence moved into an
// item of its own must meet its series, and of the revisions of an event
// only the latest counts. So an item is left out only when no item sharing
// one of its UIDs may touch the window (the window pre-check, per item);
// an item holding an event without a UID is expanded alone and is left out
// when it cannot touch the window. Where the look cannot read an item's
// UIDs as the parser would, the calendar keeps every item.
//
// A series is never listed without an override of it, nor an override
// without its series, as either would show an occurrence at a time it does
// not have: an item above MAXIMUM_ITEM_SIZE is left out with every item
// sharing a UID with it, and of a calendar cut short only the items whose
// UIDs no series or override shares are kept (any of them may lack an item
// that did not come), with the items expanded alone.
class WindowItems {
public:
    WindowItems(platform::Date from, platform::Date to) : from(from), to(to) {}

    void add(std::string_view text, std::string_view fallbackIdentifier);

    // The items needed, in the order they were added; starts afresh.
    std::vector<CalendarItem> take(Calendar calendar = Calendar::Complete);

private:
    struct Held {
        CalendarItem item;
        std::vector<std::string> uids;  // empty for an item expanded alone
        bool needed = false;            // may touch the window by itself
    };

    bool sharesUidWith(const Held& item, const std::set<std::string>& uids) const;

    const platform::Date from;
    const platform::Date to;
    std::vector<Held> held;
    std::set<std::string> neededUids;     // of the items that may touch the window
    std::set<std::string> recurringUids;  // of the items holding a rule or an override
    std::set<std::string> oversizedUids;  // of the items left out for their size
    bool keepAll = false;                 // an item's UIDs could not be read
};

}  // namespace platform::kde
