// The floor for the calendar-service benchmark: the least a program on the
// same client library does for the same answer. It lists the enabled
// calendars, opens each without waiting for a server and expands the
// window's occurrences, counting them; it builds no records. Like the
// helper it asks from a day before the window, so that recurring events
// already running at its start are expanded too.
//
//   calendar_service_floor FROM_SECONDS TO_SECONDS

#include <libecal/libecal.h>

#include <cstdio>
#include <cstdlib>

namespace {

gboolean countInstance(ICalComponent*, ICalTime*, ICalTime*, gpointer data, GCancellable*, GError**)
{
    ++*static_cast<long*>(data);
    return TRUE;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) return 2;
    const time_t from = std::atol(argv[1]) - 86400;
    const time_t to = std::atol(argv[2]);
    ESourceRegistry* registry = e_source_registry_new_sync(nullptr, nullptr);
    if (!registry) return 1;
    ICalTimezone* zone = i_cal_timezone_get_utc_timezone();
    long instances = 0;
    GList* sources = e_source_registry_list_enabled(registry, E_SOURCE_EXTENSION_CALENDAR);
    for (GList* item = sources; item; item = item->next) {
        EClient* client = e_cal_client_connect_sync(static_cast<ESource*>(item->data), E_CAL_CLIENT_SOURCE_TYPE_EVENTS,
                                                    static_cast<guint32>(-1), nullptr, nullptr);
        if (!client) continue;
        e_cal_client_set_default_timezone(E_CAL_CLIENT(client), zone);
        e_cal_client_generate_instances_sync(E_CAL_CLIENT(client), from, to, nullptr, countInstance, &instances);
        g_object_unref(client);
    }
    g_list_free_full(sources, g_object_unref);
    g_object_unref(registry);
    std::printf("%ld\n", instances);
    return 0;
}
