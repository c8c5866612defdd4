#include "platform/linux/eds/calendars.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "platform/linux/bus/bus_names.h"
#include "platform/linux/bus/session_bus_address.h"
#include "platform/linux/calendar/ical/calendar_context.h"
#include "platform/linux/calendar/ical/event_properties.h"
#include "platform/linux/calendar/ical/libical.h"
#include "platform/linux/calendar/ical/occurrences.h"
#include "platform/linux/calendar/ical/time_frame.h"
#include "platform/linux/eds/libraries.h"
#include "platform/linux/eds/local_zone.h"
#include "platform/util/mutex.h"

namespace platform::eds {
namespace {

using Clock = std::chrono::steady_clock;

// The registry's name on the bus for the client library loaded here.
constexpr const char* REGISTRY_NAME = "org.gnome.evolution.dataserver.Sources5";
// The bus daemon answers in microseconds; a daemon that does not is no use.
constexpr std::chrono::milliseconds BUS_TIME_LIMIT{1000};
// Opening a calendar does not wait for its backend to reach its server.
constexpr guint32 NO_CONNECT_WAIT = static_cast<guint32>(-1);
constexpr double SECONDS_PER_DAY = 86400;
// After the time limit, cancelled calls get this long to return.
constexpr std::chrono::milliseconds CANCEL_GRACE{500};

struct ServiceCalendar {
    ESource* source;  // one reference held
    std::string displayName;
    std::string uid;
};

// What one calendar's thread found: the earliest of its occurrences.
struct CalendarEvents {
    bool done = false;
    source::EarliestOccurrences earliest{EVENTS_LISTED_AT_MOST};
};

// One query, shared by the asking thread and the threads that open the
// calendars; freed by whichever lets go last. The asking thread may give up
// on the others at the time limit.
struct Query {
    Query(Date from, Date to, std::size_t position)
        : from(from), to(to), position(position), cancellable(libgio::g_cancellable_new())
    {}
    ~Query()
    {
        for (auto& calendar : calendars) libgobject::g_object_unref(calendar.source);
        if (registry) libgobject::g_object_unref(registry);
        libgobject::g_object_unref(cancellable);
    }

    const Date from;
    const Date to;
    const std::size_t position;  // the source's, in the store's order
    GCancellable* const cancellable;

    // Written by the listing thread before the calendar threads start.
    ESourceRegistry* registry = nullptr;
    std::vector<ServiceCalendar> calendars;
    std::vector<std::string> ownAddresses;  // the user's mail identities
    ICalTimezone* localZone = nullptr;

    util::Mutex mutex;
    util::ConditionVariable changed;
    bool listed GUARDED_BY(mutex) = false;
    std::size_t pending GUARDED_BY(mutex) = 0;
    std::vector<CalendarEvents> results GUARDED_BY(mutex);

    bool finished() const REQUIRES(mutex) { return listed && pending == 0; }
};

// Starts a detached thread; false when the system has none to give.
template <typename Work>
bool startThread(Work work)
{
    try {
        std::thread(std::move(work)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void freeError(GError* error)
{
    if (error) libglib::g_error_free(error);
}

std::string textOf(const gchar* text) { return text ? text : ""; }

// The zone the C library's local time follows, for floating times and
// dates; nothing when the zone database does not know its name.
ICalTimezone* localZone()
{
    // Built once and kept: the library hands out one object per call.
    static ICalTimezone* const zone = []() -> ICalTimezone* {
        auto name = localZoneName();
        return name ? libical_glib::i_cal_timezone_get_builtin_timezone(name->c_str()) : nullptr;
    }();
    return zone;
}

std::vector<std::string> identityAddresses(ESourceRegistry* registry)
{
    std::vector<std::string> addresses;
    GList* identities = libedataserver::e_source_registry_list_enabled(registry, E_SOURCE_EXTENSION_MAIL_IDENTITY);
    for (GList* item = identities; item; item = item->next) {
        auto* identity = static_cast<ESourceMailIdentity*>(libedataserver::e_source_get_extension(
            static_cast<ESource*>(item->data), E_SOURCE_EXTENSION_MAIL_IDENTITY));
        if (const gchar* address = libedataserver::e_source_mail_identity_get_address(identity)) {
            if (auto form = ical::ownerAddressForm(address)) addresses.push_back(std::move(*form));
        }
        if (GHashTable* aliases = libedataserver::e_source_mail_identity_get_aliases_as_hash_table(identity)) {
            GHashTableIter iterator;
            gpointer key = nullptr;
            libglib::g_hash_table_iter_init(&iterator, aliases);
            while (libglib::g_hash_table_iter_next(&iterator, &key, nullptr)) {
                if (auto form = ical::ownerAddressForm(static_cast<const char*>(key))) {
                    addresses.push_back(std::move(*form));
                }
            }
            libglib::g_hash_table_unref(aliases);
        }
    }
    libglib::g_list_free_full(identities, lazy_library::loaded<libgobject::Table>().g_object_unref);
    return addresses;
}

// One calendar's expansion, on that calendar's thread.
class Expansion {
public:
    Expansion(const Query& query, std::size_t calendar) : query(query), next{query.position, calendar, 0} {}

    const Query& query;
    ical::CalendarContext context;
    source::EarliestOccurrences earliest{EVENTS_LISTED_AT_MOST};

    // Where the next instance the service hands over stands.
    source::Place place() { return {next.source, next.group, next.order++}; }

    // The service hands each occurrence of a recurring event over as a
    // copy of the event with that occurrence's times, and all those of one
    // UID one after another: copies whose properties read alike share one
    // reading of them.
    std::shared_ptr<const EKEvent> propertiesOf(icalcomponent* event)
    {
        const std::string uid = uidOf(event);
        if (uid != seriesUid) {
            seriesUid = uid;
            read.clear();
        }
        std::string key = ical::propertiesKey(event);
        for (const auto& [readKey, properties] : read) {
            if (readKey == key) return properties;
        }
        auto properties = std::make_shared<const EKEvent>(ical::eventProperties(event, context, ""));
        read.emplace_back(std::move(key), properties);
        return properties;
    }

private:
    static std::string uidOf(icalcomponent* event)
    {
        icalproperty* property = libical::icalcomponent_get_first_property(event, ICAL_UID_PROPERTY);
        const char* uid = property ? libical::icalproperty_get_uid(property) : nullptr;
        return uid ? uid : "";
    }

    source::Place next;
    std::string seriesUid;                                                     // of the instances read last
    std::vector<std::pair<std::string, std::shared_ptr<const EKEvent>>> read;  // their properties, by key
};

// The instant of an instance's start or end: in its zone when it has one
// (UTC is one), else on the local clock like a floating time or a date.
std::optional<Date> instantOf(ICalTime* time)
{
    auto* value =
        static_cast<icaltimetype*>(libical_glib::i_cal_object_get_native(reinterpret_cast<ICalObject*>(time)));
    if (!value) return std::nullopt;
    using ical::TimeFrame;
    if (value->is_date || !value->zone) return TimeFrame::local().instant(*value);
    return TimeFrame::zone(const_cast<icaltimezone*>(value->zone)).instant(*value);
}

gboolean addInstance(ICalComponent* component, ICalTime* start, ICalTime* end, gpointer data, GCancellable*, GError**)
{
    auto& expansion = *static_cast<Expansion*>(data);
    const auto startDate = instantOf(start);
    const auto endDate = instantOf(end);
    if (!startDate || !endDate) return TRUE;
    if (!ical::touchesWindow(*startDate, *endDate, expansion.query.from, expansion.query.to)) return TRUE;
    const source::Place place = expansion.place();
    // One that cannot be among the listed ones costs no reading.
    if (!expansion.earliest.admits(*startDate, place)) return TRUE;
    auto* event =
        static_cast<icalcomponent*>(libical_glib::i_cal_object_get_native(reinterpret_cast<ICalObject*>(component)));
    if (!event) return TRUE;
    const bool allDay =
        static_cast<icaltimetype*>(libical_glib::i_cal_object_get_native(reinterpret_cast<ICalObject*>(start)))
            ->is_date;
    expansion.earliest.add({*startDate, *endDate, allDay, expansion.propertiesOf(event), place});
    return TRUE;
}

source::EarliestOccurrences eventsOf(const Query& query, std::size_t index)
{
    const ServiceCalendar& calendar = query.calendars[index];
    GError* error = nullptr;
    EClient* client = libecal::e_cal_client_connect_sync(calendar.source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS,
                                                         NO_CONNECT_WAIT, query.cancellable, &error);
    freeError(error);
    if (!client) return source::EarliestOccurrences(EVENTS_LISTED_AT_MOST);
    auto* calendarClient = reinterpret_cast<ECalClient*>(client);

    Expansion expansion(query, index);
    expansion.context.calendar = std::make_shared<const EKCalendar>(EKCalendar{calendar.displayName});
    expansion.context.ownerAddresses = query.ownAddresses;
    gchar* own = nullptr;
    error = nullptr;
    if (libedataserver::e_client_get_backend_property_sync(client, E_CAL_BACKEND_PROPERTY_CAL_EMAIL_ADDRESS, &own,
                                                           query.cancellable, &error) &&
        own && *own) {
        if (auto form = ical::ownerAddressForm(own)) expansion.context.ownerAddresses.push_back(std::move(*form));
    }
    libglib::g_free(own);
    freeError(error);

    // Floating times and dates are read on the local clock, as in the vdir
    // store. Without a zone the service would read them in UTC, so the
    // range asked for then reaches a day further each way. The service
    // expands a recurring event only from occurrences starting in the range
    // asked for, so an occurrence that began before the window and still
    // runs into it would be lost: the range always begins a day earlier
    // too. The exact window is applied to every occurrence here.
    double margin = 0;
    if (query.localZone) {
        libecal::e_cal_client_set_default_timezone(calendarClient, query.localZone);
    } else {
        margin = SECONDS_PER_DAY;
    }
    const auto from = static_cast<time_t>(std::floor(query.from - SECONDS_PER_DAY - margin));
    const auto to = static_cast<time_t>(std::ceil(query.to + margin));
    libecal::e_cal_client_generate_instances_sync(calendarClient, from, to, query.cancellable, addInstance, &expansion);
    libgobject::g_object_unref(client);
    return std::move(expansion.earliest);
}

void readCalendar(std::shared_ptr<Query> query, std::size_t index)
{
    auto earliest = eventsOf(*query, index);
    util::MutexLock lock(query->mutex);
    query->results[index] = {true, std::move(earliest)};
    --query->pending;
    query->changed.notifyAll();
}

void listCalendars(std::shared_ptr<Query> query)
{
    GError* error = nullptr;
    query->registry = libedataserver::e_source_registry_new_sync(query->cancellable, &error);
    freeError(error);
    if (query->registry) {
        query->ownAddresses = identityAddresses(query->registry);
        query->localZone = localZone();
        GList* sources = libedataserver::e_source_registry_list_enabled(query->registry, E_SOURCE_EXTENSION_CALENDAR);
        for (GList* item = sources; item; item = item->next) {
            auto* source = static_cast<ESource*>((libgobject::g_object_ref)(item->data));
            query->calendars.push_back({source, textOf(libedataserver::e_source_get_display_name(source)),
                                        textOf(libedataserver::e_source_get_uid(source))});
        }
        libglib::g_list_free_full(sources, lazy_library::loaded<libgobject::Table>().g_object_unref);
        std::stable_sort(query->calendars.begin(), query->calendars.end(),
                         [](const ServiceCalendar& a, const ServiceCalendar& b) {
                             return std::tie(a.displayName, a.uid) < std::tie(b.displayName, b.uid);
                         });
    }
    util::MutexLock lock(query->mutex);
    query->results.resize(query->calendars.size());
    query->pending = query->calendars.size();
    query->listed = true;
    for (std::size_t i = 0; i < query->calendars.size(); ++i) {
        // A calendar that cannot get a thread is left out, as one that
        // cannot be opened.
        if (!startThread([query, i] { readCalendar(query, i); })) {
            query->results[i].done = true;
            --query->pending;
        }
    }
    query->changed.notifyAll();
}

}  // namespace

bool reachable()
{
    static const bool answer = [] {
        auto bus = bus::sessionBusSocket();
        return bus && bus::nameOwnedOrActivatable(*bus, REGISTRY_NAME, BUS_TIME_LIMIT);
    }();
    return answer;
}

bool ServiceSource::readable() const { return reachable(); }

void ServiceSource::addEventsInWindow(Date from, Date to, std::size_t position,
                                      source::EarliestOccurrences& earliest) const
{
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(QUERY_TIME_LIMIT_SECONDS));
    auto bus = bus::sessionBusSocket();
    if (!bus || !reachable() || !loadable()) return;
    silenceLibraries();
    // The libraries find the same bus, and never start one of their own.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus->address.c_str(), 1);

    auto query = std::make_shared<Query>(from, to, position);
    if (!startThread([query] { listCalendars(query); })) return;
    util::MutexLock lock(query->mutex);
    while (!query->finished() && query->changed.waitUntil(lock, deadline)) {}
    if (!query->finished()) {
        libgio::g_cancellable_cancel(query->cancellable);
        const auto grace = Clock::now() + CANCEL_GRACE;
        while (!query->finished() && query->changed.waitUntil(lock, grace)) {}
    }
    for (const auto& result : query->results) {
        if (result.done) earliest.addAll(result.earliest);
    }
}

}  // namespace platform::eds
