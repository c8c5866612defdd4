#pragma once
// Questions about well-known names on the session bus, asked of the bus
// daemon directly on its socket: whether a name has an owner, or could be
// started by the bus. Both answer false too when the bus cannot be reached,
// refuses us or does not answer within the time limit.
//
// Written by hand rather than through a bus client library because the
// calendar `status` answer must load no library: loading one costs more
// than the whole answer. Measured in one run of 21 alternated starts each,
// on a shared 2-core machine (load about 15) against a private dbus-daemon
// with the calendar service running; median CPU time, median wall time:
//   `talvenor-helper --calendar status`, this client     7 ms, 24 ms
//   a program that only dlopens libgio and asks
//   NameHasOwner through it                             17 ms, 60 ms
// The exchange is a few hundred bytes and starts nothing.

#include <chrono>
#include <string>

#include "platform/linux/bus/session_bus_address.h"

namespace platform::bus {

bool nameHasOwner(const SessionBusSocket& bus, const std::string& name, std::chrono::milliseconds timeLimit);

bool nameOwnedOrActivatable(const SessionBusSocket& bus, const std::string& name, std::chrono::milliseconds timeLimit);

}  // namespace platform::bus
