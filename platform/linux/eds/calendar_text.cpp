#include "platform/linux/eds/calendar_text.h"

#include <algorithm>
#include <cmath>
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
    std::string text;
    std::vector<std::string> zoneNames;  // its TZIDs
    bool inSeries = false;               // recurring, or an override
};

bool has(icalcomponent* event, icalproperty_kind kind)
{
    return libical::icalcomponent_get_first_property(event, kind) != nullptr;
}

// Which of the components a query finds are kept.
enum class Keep { Events, EventsWithRecurrenceDates };

// Adds the component when it is a VEVENT (with an RDATE, when asked), as
// text with what is needed of it; one left out is never written as text.
void addEvent(ICalComponent* component, std::vector<Event>& events, Keep keep = Keep::Events)
{
    icalcomponent* native = nativeOf(component);
    if (!native || libical::icalcomponent_isa(native) != ICAL_VEVENT_COMPONENT) return;
    const bool recurrenceDates = has(native, ICAL_RDATE_PROPERTY);
    if (keep == Keep::EventsWithRecurrenceDates && !recurrenceDates) return;
    std::set<std::string> names;
    addZoneNames(native, names);
    events.push_back({uidOf(native),
                      taken(libical_glib::i_cal_component_as_ical_string(component)),
                      {names.begin(), names.end()},
                      recurrenceDates || has(native, ICAL_RRULE_PROPERTY) || has(native, ICAL_RECURRENCEID_PROPERTY)});
}

// The VEVENTs matching the query.
std::optional<std::vector<Event>> matching(ECalClient* client, const std::string& query, GCancellable* cancellable,
                                           Keep keep = Keep::Events)
{
    GSList* found = nullptr;
    GError* error = nullptr;
    if (!libecal::e_cal_client_get_object_list_sync(client, query.c_str(), &found, cancellable, &error)) {
        if (error) libglib::g_error_free(error);
        return std::nullopt;
    }
    std::vector<Event> events;
    for (GSList* item = found; item; item = item->next) addEvent(static_cast<ICalComponent*>(item->data), events, keep);
    libglib::g_slist_free_full(found, lazy_library::loaded<libgobject::Table>().g_object_unref);
    return events;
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
        addEvent(libecal::e_cal_component_get_icalcomponent(static_cast<ECalComponent*>(item->data)), events);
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
// and overrides the service's range test finds in a wider range, and the
// series that start before that range ends or have RDATEs (its range test
// reads those from DTSTART on). The service never tests a series' range
// itself: it would first list every occurrence of a rule repeating every
// minute since its start. Its range test knows no time before 1970: such a
// window asks for everything.
std::optional<std::vector<Event>> candidates(ECalClient* client, platform::Date from, platform::Date to,
                                             GCancellable* cancellable)
{
    const platform::Date start = from - RANGE_MARGIN_SECONDS;
    if (start < 0) return matching(client, "#t", cancellable);
    const std::string end = makeTime(to + RANGE_MARGIN_SECONDS);
    auto found =
        matching(client, "(and (not (has-recurrences?)) (occur-in-time-range? " + makeTime(start) + " " + end + "))",
                 cancellable);
    auto series = matching(client, "(and (has-recurrences?) (starts-before? " + end + "))", cancellable);
    auto later = matching(client, "(and (has-recurrences?) (not (starts-before? " + end + ")))", cancellable,
                          Keep::EventsWithRecurrenceDates);
    if (!found || !series || !later) return std::nullopt;
    for (Event& event : *series) found->push_back(std::move(event));
    for (Event& event : *later) found->push_back(std::move(event));
    return found;
}

}  // namespace

std::optional<std::string> calendarText(ECalClient* client, platform::Date from, platform::Date to,
                                        GCancellable* cancellable)
{
    auto found = candidates(client, from, to, cancellable);
    if (!found) return std::nullopt;
    // A series comes with every override of it, wherever those moved: an
    // override left out would let the series' own occurrence show instead.
    std::set<std::string> series;
    for (const Event& event : *found) {
        if (event.inSeries) series.insert(event.uid);
    }
    std::erase_if(*found, [&](const Event& event) { return series.count(event.uid) != 0; });
    for (const std::string& uid : series) {
        auto whole = withUid(client, uid, cancellable);
        if (!whole) return std::nullopt;
        for (Event& event : *whole) found->push_back(std::move(event));
    }
    // The service hands components over in no lasting order; a file lists
    // a series together.
    std::sort(found->begin(), found->end(),
              [](const Event& a, const Event& b) { return std::tie(a.uid, a.text) < std::tie(b.uid, b.text); });

    std::set<std::string> zoneNames;
    for (const Event& event : *found) zoneNames.insert(event.zoneNames.begin(), event.zoneNames.end());
    std::string text(CALENDAR_BEGIN);
    for (const std::string& name : zoneNames) {
        if (!ical::systemZone(name)) text += zoneText(client, name, cancellable);
    }
    for (Event& event : *found) {
        text += event.text;
        std::string().swap(event.text);
    }
    text += CALENDAR_END;
    return text;
}

}  // namespace platform::eds
