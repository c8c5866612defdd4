#pragma once
// Where the user's session bus listens, as the bus clients of the desktop
// find it: the address in DBUS_SESSION_BUS_ADDRESS, else the per-user bus
// socket in the runtime folder. Never an autolaunched bus.

#include <optional>
#include <string>

namespace platform::bus {

struct SessionBusSocket {
    std::string name;  // path, or name in the abstract namespace
    bool abstract = false;
    std::string address;  // the whole bus address, for other bus clients
};

// The first Unix socket of the address that a client can connect to.
std::optional<SessionBusSocket> sessionBusSocket();

}  // namespace platform::bus
