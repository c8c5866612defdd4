#include "platform/linux/calendar/kde/item_events.h"

#include "platform/linux/calendar/ical/calendar_parse.h"
#include "platform/linux/calendar/ical/libical.h"
#include "platform/linux/calendar/ical/window_events.h"

namespace platform::kde {
namespace {

bool hasEventWithoutUid(const std::vector<ical::Component>& components)
{
    const auto lacksUid = [](icalcomponent* event) {
        return !libical::icalcomponent_get_first_property(event, ICAL_UID_PROPERTY);
    };
    for (const auto& component : components) {
        icalcomponent* root = component.get();
        if (libical::icalcomponent_isa(root) == ICAL_VEVENT_COMPONENT) {
            if (lacksUid(root)) return true;
            continue;
        }
        for (icalcomponent* event = libical::icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); event;
             event = libical::icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
            if (lacksUid(event)) return true;
        }
    }
    return false;
}

}  // namespace

void addItemEvents(const std::vector<CalendarItem>& items, const ical::CalendarContext& context, Date from, Date to,
                   std::size_t position, std::size_t& group, selection::EarliestOccurrences& earliest)
{
    std::vector<ical::Component> together;  // the items' with UIDs
    for (const CalendarItem& item : items) {
        auto components = ical::parsedComponents(item.text);
        if (hasEventWithoutUid(components)) {
            ical::addEventsInWindow(components, context, item.fallbackIdentifier, from, to,
                                    selection::Place{position, group++, 0}, earliest);
            continue;
        }
        for (auto& component : components) together.push_back(std::move(component));
    }
    if (!together.empty()) {
        ical::addEventsInWindow(together, context, "", from, to, selection::Place{position, group++, 0}, earliest);
    }
}

}  // namespace platform::kde
