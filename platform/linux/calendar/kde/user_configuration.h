#pragma once
// Where KDE's client library finds the user's Akonadi: the connection file
// naming the server's sockets (akonadi/akonadiconnectionrc, or
// akonadi/instance/NAME/ for a named instance) and the identities
// (emailidentities) lie in XDG_CONFIG_HOME, which the library takes only
// from the environment. Inside a Flatpak sandbox that variable names the
// app's private folder (~/.var/app/APP/config), where neither ever is.

namespace platform::kde {

// Inside a sandbox, points XDG_CONFIG_HOME at the user's own configuration
// folder (calendar::configFolder()); outside one, changes nothing. Main
// thread only, before any other thread runs: it may change the
// environment. False only when the environment could not be changed.
bool useUsersConfiguration();

}  // namespace platform::kde
