#include "platform/linux/calendar/kde/window_items.h"

#include <algorithm>
#include <optional>

#include "platform/linux/calendar/ical/content_lines.h"
#include "platform/linux/calendar/ical/window_prefilter.h"

namespace platform::kde {
namespace {

using ical::afterName;
using ical::containsNoCase;
using ical::equalNoCase;
using ical::nameEnd;
using ical::propertyName;

// What the textual look found of an item's events' UIDs.
struct ItemUids {
    std::vector<std::string> uids;
    bool eventWithoutUid = false;
    bool unreadable = false;  // the parser might read a UID differently
    bool recurring = false;   // a VEVENT has a rule, dates or an override's RECURRENCE-ID
};

bool recurrenceProperty(std::string_view name)
{
    return equalNoCase(name, "RRULE") || equalNoCase(name, "RDATE") || equalNoCase(name, "RECURRENCE-ID");
}

// The UID of every VEVENT, as the parser reads it when the line is plain:
// no parameters, no escapes. Components are nested as the parser nests
// them; a UID belongs to the innermost one.
ItemUids uidsOf(std::string_view text)
{
    struct Open {
        bool event = false;
        int uids = 0;
    };
    ItemUids found;
    std::vector<Open> open;
    ical::ContentLines lines(text);
    std::string_view line;
    while (lines.next(line)) {
        const std::string_view name = propertyName(line);
        if (equalNoCase(name, "BEGIN")) {
            open.push_back({containsNoCase(afterName(line), "VEVENT"), 0});
        } else if (equalNoCase(name, "END")) {
            if (open.empty()) continue;
            if (open.back().event && open.back().uids == 0) found.eventWithoutUid = true;
            open.pop_back();
        } else if (equalNoCase(name, "UID") && !open.empty() && open.back().event) {
            const std::string_view value = afterName(line);
            const bool plain = nameEnd(line) < line.size() && line[nameEnd(line)] == ':' &&
                               value.find_first_of("\\\x01") == std::string_view::npos;
            if (!plain || ++open.back().uids > 1) found.unreadable = true;
            found.uids.emplace_back(value);
        } else if (!open.empty() && open.back().event && recurrenceProperty(name)) {
            found.recurring = true;
        }
    }
    // A VEVENT cut off before its end is still one the parser may read.
    for (const Open& component : open) {
        if (component.event && component.uids == 0) found.eventWithoutUid = true;
    }
    return found;
}

}  // namespace

void WindowItems::add(std::string_view text, std::string_view fallbackIdentifier)
{
    ItemUids found = uidsOf(text);
    if (text.size() > MAXIMUM_ITEM_SIZE) {
        oversizedUids.insert(found.uids.begin(), found.uids.end());
        return;
    }
    Held item{{std::string(text), std::string(fallbackIdentifier)}, {}, ical::mayTouchWindow(text, from, to)};
    // An item mixing events with and without UIDs is read in a way the look
    // need not foresee.
    if (found.unreadable || (found.eventWithoutUid && !found.uids.empty())) keepAll = true;
    if (!found.eventWithoutUid) item.uids = std::move(found.uids);
    if (item.needed) neededUids.insert(item.uids.begin(), item.uids.end());
    if (found.recurring) recurringUids.insert(item.uids.begin(), item.uids.end());
    held.push_back(std::move(item));
}

bool WindowItems::sharesUidWith(const Held& item, const std::set<std::string>& uids) const
{
    return std::any_of(item.uids.begin(), item.uids.end(),
                       [&uids](const std::string& uid) { return uids.contains(uid); });
}

std::vector<CalendarItem> WindowItems::take(Calendar calendar)
{
    const bool cutShort = calendar == Calendar::CutShort;
    std::vector<CalendarItem> needed;
    for (Held& item : held) {
        if (sharesUidWith(item, oversizedUids)) continue;
        // Of a calendar cut short, a UID the look could not read may be
        // any group's.
        if (cutShort && !item.uids.empty() && (keepAll || sharesUidWith(item, recurringUids))) continue;
        if (keepAll || item.needed || sharesUidWith(item, neededUids)) needed.push_back(std::move(item.item));
    }
    held.clear();
    neededUids.clear();
    recurringUids.clear();
    oversizedUids.clear();
    keepAll = false;
    return needed;
}

}  // namespace platform::kde
