#include "platform/linux/calendar/kde/user_configuration.h"

#include <cstdlib>

#include "platform/linux/calendar/user_folders.h"

namespace platform::kde {

bool useUsersConfiguration()
{
    if (!calendar::insideSandbox()) return true;
    const auto folder = calendar::configFolder();
    // Without a home there is no folder of the user's to read: the client
    // library finds no server and the source adds nothing.
    if (!folder) return true;
    const char* named = std::getenv("XDG_CONFIG_HOME");
    if (named && folder->string() == named) return true;
    return ::setenv("XDG_CONFIG_HOME", folder->c_str(), 1) == 0;
}

}  // namespace platform::kde
