#pragma once
// The addresses by which the user's KDE identities know them, as the
// identity manager keeps them in its configuration file.

#include <QStringList>

namespace talvenor::kde_plugin {

// Every identity's primary address and aliases, in the file's order.
QStringList identityAddresses();

}  // namespace talvenor::kde_plugin
