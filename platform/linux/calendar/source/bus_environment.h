#pragma once
// The session bus the helper found, where the client libraries of the
// calendar service and of Akonadi look for it. They take the bus only from
// the environment (each keeps one process-wide session connection), so the
// address cannot be handed to them directly; it is written to the
// environment at most once, before any source's thread starts, and only
// when the environment does not already name that bus.

namespace platform::source {

// Whether there is a session bus; when there is, DBUS_SESSION_BUS_ADDRESS
// names it, so a client library never starts a bus of its own. Main thread
// only, before any other thread runs: it may change the environment.
bool sessionBusInEnvironment();

}  // namespace platform::source
