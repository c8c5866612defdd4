#include "platform/linux/calendar/calendar_file.h"

#include <libical/ical.h>

#include <algorithm>
#include <map>
#include <memory>

#include "platform/linux/calendar/event_properties.h"
#include "platform/linux/calendar/event_timing.h"
#include "platform/linux/calendar/libical.h"
#include "platform/linux/calendar/occurrences.h"

namespace platform::vdir {
namespace {

struct ComponentDeleter {
    void operator()(icalcomponent* component) const { libical::icalcomponent_free(component); }
};
using Component = std::unique_ptr<icalcomponent, ComponentDeleter>;

// The VEVENTs of a parse result: the component itself, its children, or the
// children of the several calendars a file may hold. Nothing deeper.
std::vector<icalcomponent*> eventsOf(icalcomponent* root)
{
    std::vector<icalcomponent*> events;
    if (libical::icalcomponent_isa(root) == ICAL_VEVENT_COMPONENT) {
        events.push_back(root);
        return events;
    }
    auto addChildEvents = [&](icalcomponent* calendar) {
        for (icalcomponent* event = libical::icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); event;
             event = libical::icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
            events.push_back(event);
        }
    };
    if (libical::icalcomponent_isa(root) == ICAL_XROOT_COMPONENT) {
        for (icalcomponent* calendar = libical::icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT);
             calendar; calendar = libical::icalcomponent_get_next_component(root, ICAL_VCALENDAR_COMPONENT)) {
            addChildEvents(calendar);
        }
    } else {
        addChildEvents(root);
    }
    return events;
}

bool startsWithNoCase(std::string_view line, std::string_view upperCaseWord)
{
    if (line.size() < upperCaseWord.size()) return false;
    for (std::size_t i = 0; i < upperCaseWord.size(); ++i) {
        const char c = line[i];
        if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != upperCaseWord[i]) return false;
    }
    return true;
}

// Calendar applications nest components a few levels deep (a calendar, an
// event, an alarm). The parser builds and frees its tree recursively, so a
// file nesting thousands of levels could exhaust the stack; it is refused.
bool nestsReasonably(std::string_view text)
{
    constexpr int MAXIMUM_DEPTH = 32;
    int depth = 0;
    while (!text.empty()) {
        auto newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        if (startsWithNoCase(line, "BEGIN:")) {
            if (++depth > MAXIMUM_DEPTH) return false;
        } else if (startsWithNoCase(line, "END:")) {
            --depth;
        }
    }
    return true;
}

// A recurring event and the overrides of some of its occurrences.
struct Series {
    icalcomponent* master = nullptr;
    std::vector<icalcomponent*> overrides;
};

bool isOverride(icalcomponent* event)
{
    return libical::icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY) != nullptr;
}

std::string uidOf(icalcomponent* event)
{
    icalproperty* property = libical::icalcomponent_get_first_property(event, ICAL_UID_PROPERTY);
    const char* uid = property ? libical::icalproperty_get_uid(property) : nullptr;
    return uid ? uid : "";
}

// Events without a UID cannot be matched with overrides; each stands alone.
std::vector<Series> seriesOf(const std::vector<icalcomponent*>& events)
{
    std::vector<Series> series;
    std::map<std::string, std::size_t> byUid;
    for (icalcomponent* event : events) {
        const std::string uid = uidOf(event);
        std::size_t index = series.size();
        if (!uid.empty()) {
            auto [found, added] = byUid.emplace(uid, index);
            if (!added) index = found->second;
        }
        if (index == series.size()) series.emplace_back();
        if (isOverride(event)) {
            series[index].overrides.push_back(event);
        } else if (!series[index].master) {
            series[index].master = event;
        }
    }
    return series;
}

struct Occurrence {
    platform::Date start;
    platform::EKEvent event;
};

class FileReader {
public:
    FileReader(const CalendarFolder& folder, const std::string& fallbackIdentifier, platform::Date from,
               platform::Date to, RuleSteps& steps)
        : folder_(folder), fallbackIdentifier_(fallbackIdentifier), from_(from), to_(to), steps_(steps)
    {}

    void read(const Series& series)
    {
        Replaced replaced;
        for (icalcomponent* override : series.overrides) {
            icalproperty* property = libical::icalcomponent_get_first_property(override, ICAL_RECURRENCEID_PROPERTY);
            const icaltimetype value = libical::icalproperty_get_recurrenceid(property);
            if (auto start = startOf(property, value, libical::icalcomponent_get_parent(override))) {
                replaced.starts.push_back(*start);
            }
            addSingle(override);
        }
        if (series.master) addSeries(series.master, replaced);
    }

    std::vector<Occurrence>& occurrences() { return occurrences_; }

private:
    void addSingle(icalcomponent* event)
    {
        auto timing = eventTiming(event, libical::icalcomponent_get_parent(event));
        if (!timing) return;
        const platform::Date end = timing->endOf(timing->start);
        if (touchesWindow(timing->start.instant, end, from_, to_)) add(event, timing->start.instant, end, *timing);
    }

    void addSeries(icalcomponent* master, const Replaced& replaced)
    {
        icalcomponent* calendar = libical::icalcomponent_get_parent(master);
        auto timing = eventTiming(master, calendar);
        if (!timing) return;
        for (const Start& start : occurrencesInWindow(master, calendar, *timing, replaced, from_, to_, steps_)) {
            add(master, start.instant, timing->endOf(start), *timing);
        }
    }

    void add(icalcomponent* event, platform::Date start, platform::Date end, const EventTiming& timing)
    {
        platform::EKEvent occurrence = eventProperties(event, folder_, fallbackIdentifier_);
        occurrence.startDate = start;
        occurrence.endDate = end;
        occurrence.isAllDay = timing.allDay;
        occurrences_.push_back({start, std::move(occurrence)});
    }

    const CalendarFolder& folder_;
    const std::string& fallbackIdentifier_;
    platform::Date from_;
    platform::Date to_;
    RuleSteps& steps_;
    std::vector<Occurrence> occurrences_;
};

// Parses one file. The iCalendar library is loaded by the first parse, so an
// empty store or a window no file can touch never loads it; without the
// library no file can be read, and each is skipped as unreadable.
Component parsed(const std::string& text)
{
    if (!libical::available()) return Component(nullptr);
    // A malformed file must never end the process from inside the parser.
    static const bool errorsNotFatal = (libical::icalerror_set_errors_are_fatal(0), true);
    (void)errorsNotFatal;
    return Component(libical::icalparser_parse_string(text.c_str()));
}

}  // namespace

void appendEventsInWindow(const std::string& text, const CalendarFolder& folder, const std::string& fallbackIdentifier,
                          platform::Date from, platform::Date to, RuleSteps& steps,
                          std::vector<platform::EKEvent>& events)
{
    if (!nestsReasonably(text)) return;
    Component root = parsed(text);
    if (!root) return;
    const std::vector<icalcomponent*> found = eventsOf(root.get());

    FileReader reader(folder, fallbackIdentifier, from, to, steps);
    for (const Series& series : seriesOf(found)) reader.read(series);
    auto& occurrences = reader.occurrences();
    std::stable_sort(occurrences.begin(), occurrences.end(),
                     [](const Occurrence& a, const Occurrence& b) { return a.start < b.start; });
    for (auto& occurrence : occurrences) events.push_back(std::move(occurrence.event));
}

void appendEventsInWindow(const std::string& text, const CalendarFolder& folder, const std::string& fallbackIdentifier,
                          platform::Date from, platform::Date to, std::vector<platform::EKEvent>& events)
{
    RuleSteps steps;
    appendEventsInWindow(text, folder, fallbackIdentifier, from, to, steps, events);
}

}  // namespace platform::vdir
