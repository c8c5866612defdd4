#include "platform/linux/calendar/eds/calendars.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "platform/linux/calendar/eds/calendar_text.h"
#include "platform/linux/calendar/eds/libraries.h"
#include "platform/linux/calendar/ical/calendar_context.h"
#include "platform/linux/calendar/ical/window_events.h"
#include "platform/linux/calendar/source/bus_environment.h"
#include "platform/linux/calendar/source/bus_service.h"
#include "platform/linux/calendar/source/library_files.h"
#include "platform/util/mutex.h"

namespace platform::eds {
namespace {

// The registry, by its name on the bus for the client library loaded here;
// the bus may start it.
const source::BusService REGISTRY{[] { return std::string("org.gnome.evolution.dataserver.Sources5"); },
                                  source::BusService::Counts::RunningOrStartable};
// Opening a calendar does not wait for its backend to reach its server.
constexpr guint32 NO_CONNECT_WAIT = static_cast<guint32>(-1);

struct ServiceCalendar {
    ESource* source;  // one reference held
    std::string displayName;
    std::string uid;
};

// What one calendar's thread found: the earliest of its occurrences.
struct CalendarEvents {
    bool done = false;
    selection::EarliestOccurrences earliest{EVENTS_LISTED_AT_MOST};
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

std::vector<std::string> identityAddresses(ESourceRegistry* registry)
{
    std::vector<std::string> addresses;
    GList* identities = libedataserver::e_source_registry_list_enabled(registry, E_SOURCE_EXTENSION_MAIL_IDENTITY);
    for (GList* item = identities; item; item = item->next) {
        auto* identity = static_cast<ESourceMailIdentity*>(libedataserver::e_source_get_extension(
            static_cast<ESource*>(item->data), E_SOURCE_EXTENSION_MAIL_IDENTITY));
        if (const gchar* address = libedataserver::e_source_mail_identity_get_address(identity)) {
            ical::addOwnerAddress(addresses, address);
        }
        if (GHashTable* aliases = libedataserver::e_source_mail_identity_get_aliases_as_hash_table(identity)) {
            GHashTableIter iterator;
            gpointer key = nullptr;
            libglib::g_hash_table_iter_init(&iterator, aliases);
            while (libglib::g_hash_table_iter_next(&iterator, &key, nullptr)) {
                ical::addOwnerAddress(addresses, static_cast<const char*>(key));
            }
            libglib::g_hash_table_unref(aliases);
        }
    }
    libglib::g_list_free_full(identities, lazy_library::loaded<libgobject::Table>().g_object_unref);
    return addresses;
}

selection::EarliestOccurrences eventsOf(const Query& query, std::size_t index)
{
    selection::EarliestOccurrences earliest(EVENTS_LISTED_AT_MOST);
    const ServiceCalendar& calendar = query.calendars[index];
    GError* error = nullptr;
    EClient* client = libecal::e_cal_client_connect_sync(calendar.source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS,
                                                         NO_CONNECT_WAIT, query.cancellable, &error);
    freeError(error);
    if (!client) return earliest;

    std::vector<std::string> calendarAddresses;
    gchar* own = nullptr;
    error = nullptr;
    if (libedataserver::e_client_get_backend_property_sync(client, E_CAL_BACKEND_PROPERTY_CAL_EMAIL_ADDRESS, &own,
                                                           query.cancellable, &error) &&
        own && *own) {
        calendarAddresses.emplace_back(own);
    }
    libglib::g_free(own);
    freeError(error);
    const auto context = ical::calendarContext(calendar.displayName, query.ownAddresses, calendarAddresses);

    auto text = calendarText(reinterpret_cast<ECalClient*>(client), query.from, query.to, query.cancellable);
    libgobject::g_object_unref(client);
    // The service gives every event a UID, so none needs one from elsewhere.
    if (text) {
        ical::addEventsInWindow(*text, context, "", query.from, query.to, selection::Place{query.position, index, 0},
                                earliest);
    }
    return earliest;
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

bool reachable() { return REGISTRY.there(); }

// Only what events can read counts: the client libraries must be there too
// (looked for, not loaded).
bool ServiceSource::readable() const
{
    return reachable() && source::libraryInstalled(libecal::Table::SONAME) &&
           source::libraryInstalled(libedataserver::Table::SONAME) &&
           source::libraryInstalled(libical_glib::Table::SONAME);
}

bool ServiceSource::prepareRead() const
{
    // GLib, which the libraries log through, is loaded here to send their
    // messages nowhere before any of them runs; the libraries themselves
    // load on the source's thread.
    if (!reachable() || !libglib::available() || !source::sessionBusInEnvironment()) return false;
    silenceLibraries();
    return true;
}

void ServiceSource::addEventsInWindow(Date from, Date to, std::size_t position, source::Clock::time_point deadline,
                                      selection::EarliestOccurrences& earliest) const
{
    if (!loadable()) return;
    auto query = std::make_shared<Query>(from, to, position);
    if (!startThread([query] { listCalendars(query); })) return;
    util::MutexLock lock(query->mutex);
    while (!query->finished() && query->changed.waitUntil(lock, deadline)) {}
    // Calls still waiting on the service return soon; what they bring is
    // no longer taken.
    if (!query->finished()) libgio::g_cancellable_cancel(query->cancellable);
    for (const auto& result : query->results) {
        if (result.done) earliest.addAll(result.earliest);
    }
}

}  // namespace platform::eds
