#include "platform/linux/calendar/ical/window_events.h"

#include <libical/ical.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

#include "platform/linux/calendar/ical/calendar_parse.h"
#include "platform/linux/calendar/ical/event_properties.h"
#include "platform/linux/calendar/ical/event_timing.h"
#include "platform/linux/calendar/ical/libical.h"
#include "platform/linux/calendar/ical/occurrences.h"

namespace platform::ical {
namespace {

// The VEVENTs of the parsed components, in file order: a bare VEVENT, or
// the VEVENTs of a calendar. Nothing deeper.
std::vector<icalcomponent*> eventsOf(const std::vector<Component>& components)
{
    std::vector<icalcomponent*> events;
    for (const Component& component : components) {
        icalcomponent* root = component.get();
        if (libical::icalcomponent_isa(root) == ICAL_VEVENT_COMPONENT) {
            events.push_back(root);
            continue;
        }
        for (icalcomponent* event = libical::icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); event;
             event = libical::icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
            events.push_back(event);
        }
    }
    return events;
}

std::string uidOf(icalcomponent* event)
{
    icalproperty* property = libical::icalcomponent_get_first_property(event, ICAL_UID_PROPERTY);
    const char* uid = property ? libical::icalproperty_get_uid(property) : nullptr;
    return uid ? std::string(textValue(uid)) : std::string();
}

// How recent a revision of an event is: its SEQUENCE, then its DTSTAMP,
// then its LAST-MODIFIED (absent ones count as earliest), then its place in
// the file.
struct Revision {
    int sequence = 0;
    platform::Date stamp = -1e300;
    platform::Date modified = -1e300;
    std::size_t place = 0;

    bool operator<(const Revision& other) const
    {
        return std::tie(sequence, stamp, modified, place) <
               std::tie(other.sequence, other.stamp, other.modified, other.place);
    }
};

platform::Date stampOf(icalproperty* property, icaltimetype value)
{
    if (!property) return -1e300;
    auto start = startOf(property, value, nullptr);
    return start ? start->instant : -1e300;
}

Revision revisionOf(icalcomponent* event, std::size_t place)
{
    Revision revision;
    revision.place = place;
    if (icalproperty* sequence = libical::icalcomponent_get_first_property(event, ICAL_SEQUENCE_PROPERTY)) {
        revision.sequence = libical::icalproperty_get_sequence(sequence);
    }
    if (icalproperty* stamp = libical::icalcomponent_get_first_property(event, ICAL_DTSTAMP_PROPERTY)) {
        revision.stamp = stampOf(stamp, libical::icalproperty_get_dtstamp(stamp));
    }
    if (icalproperty* modified = libical::icalcomponent_get_first_property(event, ICAL_LASTMODIFIED_PROPERTY)) {
        revision.modified = stampOf(modified, libical::icalproperty_get_lastmodified(modified));
    }
    return revision;
}

struct Latest {
    icalcomponent* event = nullptr;
    Revision revision;
    std::size_t firstPlace = 0;  // where the first revision stands in the file

    void offer(icalcomponent* candidate, std::size_t place)
    {
        const Revision offered = revisionOf(candidate, place);
        if (!event) firstPlace = place;
        if (!event || revision < offered) {
            event = candidate;
            revision = offered;
        }
    }
};

// A recurring event and the overrides of some of its occurrences, each the
// latest of its revisions. Overrides are told apart by the instant their
// RECURRENCE-ID names.
struct Series {
    Latest master;
    std::map<std::tuple<bool, platform::Date, std::size_t>, Latest> overrides;
};

// Events without a UID cannot be matched with overrides or revisions; each
// stands alone.
std::vector<Series> seriesOf(const std::vector<icalcomponent*>& events)
{
    std::vector<Series> series;
    std::map<std::string, std::size_t> byUid;
    for (std::size_t place = 0; place < events.size(); ++place) {
        icalcomponent* event = events[place];
        const std::string uid = uidOf(event);
        std::size_t index = series.size();
        if (!uid.empty()) {
            auto [found, added] = byUid.emplace(uid, index);
            if (!added) index = found->second;
        }
        if (index == series.size()) series.emplace_back();
        icalproperty* recurrenceId = libical::icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY);
        if (!recurrenceId) {
            series[index].master.offer(event, place);
            continue;
        }
        auto named = startOf(recurrenceId, libical::icalproperty_get_recurrenceid(recurrenceId),
                             libical::icalcomponent_get_parent(event));
        // An override naming no readable occurrence is still an event of its own.
        const auto key =
            named ? std::make_tuple(true, named->instant, std::size_t{0}) : std::make_tuple(false, 0.0, place);
        series[index].overrides[key].offer(event, place);
    }
    return series;
}

class SeriesReader {
public:
    SeriesReader(const CalendarContext& context, const std::string& fallbackIdentifier, platform::Date from,
                 platform::Date to, selection::Place first, selection::EarliestOccurrences& earliest)
        : context(context), fallbackIdentifier(fallbackIdentifier), from(from), to(to), next(first), earliest(earliest)
    {}

    void read(const Series& series)
    {
        Replaced replaced;
        std::vector<const Latest*> overrides;
        for (const auto& entry : series.overrides) overrides.push_back(&entry.second);
        std::sort(overrides.begin(), overrides.end(),
                  [](const Latest* a, const Latest* b) { return a->firstPlace < b->firstPlace; });
        for (const Latest* latest : overrides) {
            icalcomponent* override = latest->event;
            icalproperty* property = libical::icalcomponent_get_first_property(override, ICAL_RECURRENCEID_PROPERTY);
            const icaltimetype value = libical::icalproperty_get_recurrenceid(property);
            if (auto start = startOf(property, value, libical::icalcomponent_get_parent(override))) {
                replaced.starts.push_back(*start);
            }
            addSingle(override);
        }
        if (series.master.event) addSeries(series.master.event, replaced);
    }

private:
    void addSingle(icalcomponent* event)
    {
        auto timing = eventTiming(event, libical::icalcomponent_get_parent(event));
        if (!timing) return;
        const platform::Date end = timing->endOf(timing->start);
        if (!touchesWindow(timing->start.instant, end, from, to)) return;
        add(properties(event), timing->start.instant, end, *timing);
    }

    void addSeries(icalcomponent* master, const Replaced& replaced)
    {
        icalcomponent* calendar = libical::icalcomponent_get_parent(master);
        auto timing = eventTiming(master, calendar);
        if (!timing) return;
        const auto starts = occurrencesInWindow(master, calendar, *timing, replaced, from, to, steps);
        if (starts.empty()) return;
        const auto shared = properties(master);
        for (const Start& start : starts) add(shared, start.instant, timing->endOf(start), *timing);
    }

    std::shared_ptr<const platform::EKEvent> properties(icalcomponent* event) const
    {
        return std::make_shared<const platform::EKEvent>(eventProperties(event, context, fallbackIdentifier));
    }

    void add(const std::shared_ptr<const platform::EKEvent>& series, platform::Date start, platform::Date end,
             const EventTiming& timing)
    {
        earliest.add({start, end, timing.allDay, series, next});
        ++next.order;
    }

    const CalendarContext& context;
    const std::string& fallbackIdentifier;
    platform::Date from;
    platform::Date to;
    selection::Place next;  // of the next occurrence found
    selection::EarliestOccurrences& earliest;
    RuleSteps steps;
};

}  // namespace

void addEventsInWindow(const std::vector<Component>& components, const CalendarContext& context,
                       const std::string& fallbackIdentifier, platform::Date from, platform::Date to,
                       selection::Place first, selection::EarliestOccurrences& earliest)
{
    SeriesReader reader(context, fallbackIdentifier, from, to, first, earliest);
    for (const Series& series : seriesOf(eventsOf(components))) reader.read(series);
}

void addEventsInWindow(std::string_view text, const CalendarContext& context, const std::string& fallbackIdentifier,
                       platform::Date from, platform::Date to, selection::Place first,
                       selection::EarliestOccurrences& earliest)
{
    const std::vector<Component> components = parsedComponents(text);
    if (components.empty()) return;
    addEventsInWindow(components, context, fallbackIdentifier, from, to, first, earliest);
}

}  // namespace platform::ical
