#include "platform/linux/calendar/eds/libraries.h"

namespace platform::eds {
namespace {

GLogWriterOutput dropRecord(GLogLevelFlags, const GLogField*, gsize, gpointer) { return G_LOG_WRITER_HANDLED; }
void dropMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}
void dropText(const gchar*) {}

}  // namespace

bool loadable()
{
    return libecal::available() && libedataserver::available() && libical_glib::available() && libgio::available() &&
           libgobject::available() && libglib::available();
}

void silenceLibraries()
{
    static const bool silenced = [] {
        // The writer can be set once per process, before anything is logged.
        libglib::g_log_set_writer_func(dropRecord, nullptr, nullptr);
        libglib::g_log_set_default_handler(dropMessage, nullptr);
        libglib::g_set_print_handler(dropText);
        libglib::g_set_printerr_handler(dropText);
        return true;
    }();
    (void)silenced;
}

}  // namespace platform::eds
