#pragma once
// One short exchange with the session bus daemon itself, spoken directly on
// its socket: whether a well-known name has an owner or can be started by
// the bus. Loading a bus client library costs several milliseconds, more
// than a whole access question may take; the exchange is a few hundred
// bytes and starts nothing.

#include <chrono>
#include <string>

#include "platform/linux/eds/session_bus_address.h"

namespace platform::eds {

// False too when the bus cannot be reached, refuses us or does not answer
// in time.
bool nameOwnedOrActivatable(const SessionBusSocket& bus, const std::string& name, std::chrono::milliseconds timeLimit);

}  // namespace platform::eds
