#include "platform/linux/eds/libraries.h"

#include <dlfcn.h>

namespace platform::eds {
namespace {

template <typename Table>
bool resolvable()
{
    // Kept open: the calls load the same library again by name.
    void* library = ::dlopen(Table::soname, RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    bool all = true;
    Table probe;
    probe.resolve([&](auto&, const char* name) { all = all && ::dlsym(library, name) != nullptr; });
    return all;
}

GLogWriterOutput dropRecord(GLogLevelFlags, const GLogField*, gsize, gpointer) { return G_LOG_WRITER_HANDLED; }
void dropMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}
void dropText(const gchar*) {}

}  // namespace

bool loadable()
{
    static const bool all = resolvable<libecal::Table>() && resolvable<libedataserver::Table>() &&
                            resolvable<libical_glib::Table>() && resolvable<libgio::Table>() &&
                            resolvable<libgobject::Table>() && resolvable<libglib::Table>();
    return all;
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
