#include "platform/linux/calendar/eds/calendar_text.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/linux/calendar/ical/libical.h"
#include "platform/linux/calendar/ical/zones.h"

namespace platform::eds {
namespace {

// How far the range asked of the service reaches beyond the window each
// way: it reads floating times and dates in UTC, where the local clock may
// stand up to 14 hours away, and an occurrence that began before the
// window may still run into it. The window itself is applied by the
// occurrence engine.
constexpr double RANGE_MARGIN_SECONDS = 2 * 86400;

constexpr std::string_view CALENDAR_BEGIN =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Talvenor//Calendar service//EN\r\n";
constexpr std::string_view CALENDAR_END = "END:VCALENDAR\r\n";

icalcomponent* nativeOf(gpointer object)
{
    return static_cast<icalcomponent*>(libical_glib::i_cal_object_get_native(static_cast<ICalObject*>(object)));
}

// The text libical-glib hands over, taken and freed.
std::string taken(gchar* text)
{
    std::string copy = text ? text : "";
    libglib::g_free(text);
    return copy;
}

std::string uidOf(icalcomponent* event)
{
    icalproperty* property = libical::icalcomponent_get_first_property(event, ICAL_UID_PROPERTY);
    const char* uid = property ? libical::icalproperty_get_uid(property) : nullptr;
    return uid ? uid : "";
}

void addZoneNames(icalcomponent* event, std::set<std::string>& names)
{
    for (icalproperty* property = libical::icalcomponent_get_first_property(event, ICAL_ANY_PROPERTY); property;
         property = libical::icalcomponent_get_next_property(event, ICAL_ANY_PROPERTY)) {
        icalparameter* parameter = libical::icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
        const char* name = parameter ? libical::icalparameter_get_tzid(parameter) : nullptr;
        if (name && *name) names.insert(name);
    }
}

// The service's VTIMEZONE of the name, as text; nothing when it has none.
std::string zoneText(ECalClient* client, const std::string& name, GCancellable* cancellable)
{
    ICalTimezone* zone = nullptr;
    GError* error = nullptr;
    if (!libecal::e_cal_client_get_timezone_sync(client, name.c_str(), &zone, cancellable, &error) || !zone) {
        if (error) libglib::g_error_free(error);
        return "";
    }
    ICalComponent* description = libical_glib::i_cal_timezone_get_component(zone);
    if (!description) return "";
    std::string text = taken(libical_glib::i_cal_component_as_ical_string(description));
    libgobject::g_object_unref(description);
    return text;
}

struct Event {
    std::string uid;
    bool startsLate = false;             // starts after the range asked for
    bool recurrenceDates = false;        // has an RDATE
    bool instance = false;               // an override: has a RECURRENCE-ID
    std::vector<std::string> zoneNames;  // its TZIDs
    std::string text;
};

bool has(icalcomponent* event, icalproperty_kind kind)
{
    return libical::icalcomponent_get_first_property(event, kind) != nullptr;
}

// Whether the query's events start after the range asked of the service.
enum class Start { InRange, Late };

// Adds the component, as text, when it is a VEVENT that may be needed. A
// series that starts after the range and has no RDATE shows nothing of its
// own there; should one of its overrides show, its UID is fetched whole.
void addEvent(ICalComponent* component, Start start, std::vector<Event>& events)
{
    icalcomponent* native = nativeOf(component);
    if (!native || libical::icalcomponent_isa(native) != ICAL_VEVENT_COMPONENT) return;
    const bool startsLate = start == Start::Late;
    const bool recurrenceDates = has(native, ICAL_RDATE_PROPERTY);
    const bool instance = has(native, ICAL_RECURRENCEID_PROPERTY);
    if (startsLate && !recurrenceDates && !instance) return;
    std::set<std::string> names;
    addZoneNames(native, names);
    events.push_back({uidOf(native),
                      startsLate,
                      recurrenceDates,
                      instance,
                      {names.begin(), names.end()},
                      taken(libical_glib::i_cal_component_as_ical_string(component))});
}

// The VEVENTs matching the query, appended to events; false when the
// service does not answer.
bool addMatching(ECalClient* client, const std::string& query, Start start, GCancellable* cancellable,
                 std::vector<Event>& events)
{
    GSList* list = nullptr;
    GError* error = nullptr;
    if (!libecal::e_cal_client_get_object_list_sync(client, query.c_str(), &list, cancellable, &error)) {
        if (error) libglib::g_error_free(error);
        return false;
    }
    for (GSList* item = list; item; item = item->next) {
        addEvent(static_cast<ICalComponent*>(item->data), start, events);
    }
    libglib::g_slist_free_full(list, lazy_library::loaded<libgobject::Table>().g_object_unref);
    return true;
}

// Every VEVENT of the UID: a series and all its overrides.
std::optional<std::vector<Event>> withUid(ECalClient* client, const std::string& uid, GCancellable* cancellable)
{
    GSList* found = nullptr;
    GError* error = nullptr;
    if (!libecal::e_cal_client_get_objects_for_uid_sync(client, uid.c_str(), &found, cancellable, &error)) {
        if (error) libglib::g_error_free(error);
        return std::nullopt;
    }
    std::vector<Event> events;
    for (GSList* item = found; item; item = item->next) {
        addEvent(libecal::e_cal_component_get_icalcomponent(static_cast<ECalComponent*>(item->data)), Start::InRange,
                 events);
    }
    libglib::g_slist_free_full(found, lazy_library::loaded<libgobject::Table>().g_object_unref);
    return events;
}

// The service's notation for a UTC time.
std::string makeTime(platform::Date seconds)
{
    return "(make-time \"" + taken(libecal::isodate_from_time_t(static_cast<time_t>(std::floor(seconds)))) + "\")";
}

// The events that may touch [from, to), and others: the single events
// the service's range test finds in a wider range, and every series and
// override (its recurrence test matches overrides too), told apart by
// whether they start before that range ends (two queries, so that no one
// answer holds them all at once). The service never
// tests a series' range itself: it would first list every occurrence of a
// rule repeating every minute since its start. Its range test knows no time
// before 1970: such a window asks for everything.
bool addCandidates(ECalClient* client, platform::Date from, platform::Date to, GCancellable* cancellable,
                   std::vector<Event>& events)
{
    const platform::Date start = from - RANGE_MARGIN_SECONDS;
    if (start < 0) return addMatching(client, "#t", Start::InRange, cancellable, events);
    const std::string end = makeTime(to + RANGE_MARGIN_SECONDS);
    return addMatching(client,
                       "(and (not (has-recurrences?)) (occur-in-time-range? " + makeTime(start) + " " + end + "))",
                       Start::InRange, cancellable, events) &&
           addMatching(client, "(and (has-recurrences?) (starts-before? " + end + "))", Start::InRange, cancellable,
                       events) &&
           addMatching(client, "(and (has-recurrences?) (not (starts-before? " + end + ")))", Start::Late, cancellable,
                       events);
}

// The events of one UID, as the candidates hold them.
using Group = std::vector<Event*>;

// A UID's events are needed when one of them may show in the window: it
// starts before the range ends or has RDATEs (which may lie before its
// start). A series then comes with every override of it, wherever those
// moved: an override left out would let the series' own occurrence show.
bool needed(const Group& group)
{
    return std::any_of(group.begin(), group.end(),
                       [](const Event* event) { return !event->startsLate || event->recurrenceDates; });
}

// The event an override replaces is missing when it is a single event
// outside the range or a series left out for starting after it.
bool missesItsEvent(const Group& group)
{
    return std::none_of(group.begin(), group.end(), [](const Event* event) { return !event->instance; });
}

}  // namespace

std::optional<std::string> calendarText(ECalClient* client, platform::Date from, platform::Date to,
                                        GCancellable* cancellable)
{
    std::vector<Event> candidates;
    if (!addCandidates(client, from, to, cancellable, candidates)) return std::nullopt;
    std::map<std::string, Group> groups;
    for (Event& event : candidates) groups[event.uid].push_back(&event);

    std::vector<Event> kept;
    for (auto& [uid, group] : groups) {
        if (!needed(group)) continue;
        if (missesItsEvent(group)) {
            auto whole = withUid(client, uid, cancellable);
            if (!whole) return std::nullopt;
            for (Event& event : *whole) kept.push_back(std::move(event));
        } else {
            for (Event* event : group) kept.push_back(std::move(*event));
        }
    }
    candidates.clear();
    // The service hands components over in no lasting order; a file lists
    // a series together.
    std::sort(kept.begin(), kept.end(),
              [](const Event& a, const Event& b) { return std::tie(a.uid, a.text) < std::tie(b.uid, b.text); });

    std::set<std::string> zoneNames;
    for (const Event& event : kept) zoneNames.insert(event.zoneNames.begin(), event.zoneNames.end());
    std::string text(CALENDAR_BEGIN);
    for (const std::string& name : zoneNames) {
        if (!ical::systemZone(name)) text += zoneText(client, name, cancellable);
    }
    for (Event& event : kept) {
        text += event.text;
        std::string().swap(event.text);
    }
    text += CALENDAR_END;
    return text;
}

}  // namespace platform::eds
