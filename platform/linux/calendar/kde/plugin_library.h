#pragma once
// The KDE calendar plugin (plugin_interface.h), loaded when the first
// calendar query that can use it runs. It lies beside the helper's own
// executable, so a helper run from its build folder or from where it is
// installed finds its own plugin, never another build's.

#include "platform/linux/calendar/kde/plugin_interface.h"
#include "platform/linux/lazy_library.h"

#define TALVENOR_KDE_PLUGIN_FUNCTIONS(F) F(talvenor_kde_interface_version) F(talvenor_kde_read_calendars)

namespace platform::kde_plugin {

// The plugin's file name, as the build names it.
inline constexpr const char* FILE_NAME = "talvenor-kde-calendars.so";

// The plugin's path beside the running executable, found when it is first
// asked for; empty when the executable's path cannot be read.
const char* besideExecutable();

// The lazy-library table, with the path in place of a library name.
struct PluginPath {
    operator const char*() const { return besideExecutable(); }
};

struct Table {
    static constexpr PluginPath SONAME{};
    TALVENOR_KDE_PLUGIN_FUNCTIONS(TALVENOR_LAZY_SLOT)
    template <typename Resolve>
    void resolve(Resolve&& slot)
    {
        TALVENOR_KDE_PLUGIN_FUNCTIONS(TALVENOR_LAZY_RESOLVE)
    }
};
// The plugin's functions keep their C names.
// NOLINTBEGIN(readability-identifier-naming)
TALVENOR_KDE_PLUGIN_FUNCTIONS(TALVENOR_LAZY_FUNCTION)
// NOLINTEND(readability-identifier-naming)
// Loaded, with every function, and built for this interface's version: a
// plugin of another version is a missing plugin, never called to read.
inline bool available()
{
    return platform::lazy_library::available<Table>() &&
           talvenor_kde_interface_version() == TALVENOR_KDE_INTERFACE_VERSION;
}

}  // namespace platform::kde_plugin
