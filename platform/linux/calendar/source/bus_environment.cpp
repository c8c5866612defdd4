#include "platform/linux/calendar/source/bus_environment.h"

#include <cstdlib>
#include <string_view>

#include "platform/linux/bus/session_bus_address.h"

namespace platform::source {

bool sessionBusInEnvironment()
{
    const auto bus = bus::sessionBusSocket();
    if (!bus) return false;
    const char* named = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (named && bus->address == std::string_view(named)) return true;
    return ::setenv("DBUS_SESSION_BUS_ADDRESS", bus->address.c_str(), 1) == 0;
}

}  // namespace platform::source
