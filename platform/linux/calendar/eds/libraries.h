#pragma once
// The desktop's calendar client libraries, loaded when the first calendar
// query that can use them runs: the calendar client and the source
// registry with the GLib libraries under them. Call them as
// libecal::name(...), libedataserver::name(...) and so on, but only after
// loadable() said yes; a missing library or function then means no
// calendars from there, not the end of the process.

#include <libecal/libecal.h>

#include "platform/linux/lazy_library.h"

#define TALVENOR_GLIB_FUNCTIONS(F) \
    F(g_error_free) \
    F(g_hash_table_iter_init) \
    F(g_hash_table_iter_next) \
    F(g_hash_table_unref) \
    F(g_list_free_full) \
    F(g_slist_free_full) \
    F(g_log_set_default_handler) \
    F(g_log_set_writer_func) \
    F(g_set_print_handler) \
    F(g_set_printerr_handler) \
    F(g_free)

#define TALVENOR_GOBJECT_FUNCTIONS(F) \
    F(g_object_ref) \
    F(g_object_unref)

#define TALVENOR_GIO_FUNCTIONS(F) \
    F(g_cancellable_cancel) \
    F(g_cancellable_new)

#define TALVENOR_LIBEDATASERVER_FUNCTIONS(F) \
    F(e_client_get_backend_property_sync) \
    F(e_source_get_display_name) \
    F(e_source_get_extension) \
    F(e_source_get_uid) \
    F(e_source_mail_identity_get_address) \
    F(e_source_mail_identity_get_aliases_as_hash_table) \
    F(e_source_registry_list_enabled) \
    F(e_source_registry_new_sync)

#define TALVENOR_LIBECAL_FUNCTIONS(F) \
    F(e_cal_client_connect_sync) \
    F(e_cal_client_get_object_list_sync) \
    F(e_cal_client_get_objects_for_uid_sync) \
    F(e_cal_component_get_icalcomponent) \
    F(e_cal_client_get_timezone_sync) \
    F(isodate_from_time_t)

#define TALVENOR_LIBICAL_GLIB_FUNCTIONS(F) \
    F(i_cal_component_as_ical_string) \
    F(i_cal_object_get_native) \
    F(i_cal_timezone_get_component)

// The file names of the versions these headers describe. Each function
// keeps its name in its library.
// NOLINTBEGIN(readability-identifier-naming)
namespace platform::libecal {
TALVENOR_LAZY_LIBRARY("libecal-2.0.so.2", TALVENOR_LIBECAL_FUNCTIONS)
}
namespace platform::libedataserver {
TALVENOR_LAZY_LIBRARY("libedataserver-1.2.so.27", TALVENOR_LIBEDATASERVER_FUNCTIONS)
}
namespace platform::libical_glib {
TALVENOR_LAZY_LIBRARY("libical-glib.so.3", TALVENOR_LIBICAL_GLIB_FUNCTIONS)
}
namespace platform::libgio {
TALVENOR_LAZY_LIBRARY("libgio-2.0.so.0", TALVENOR_GIO_FUNCTIONS)
}
namespace platform::libgobject {
TALVENOR_LAZY_LIBRARY("libgobject-2.0.so.0", TALVENOR_GOBJECT_FUNCTIONS)
}
namespace platform::libglib {
TALVENOR_LAZY_LIBRARY("libglib-2.0.so.0", TALVENOR_GLIB_FUNCTIONS)
}
// NOLINTEND(readability-identifier-naming)

namespace platform::eds {

// Whether every library above is there with every function listed; loads
// them. Once it said yes, the calls above cannot fail to resolve.
bool loadable();

// Nothing the libraries log or print reaches the standard streams.
void silenceLibraries();

}  // namespace platform::eds
