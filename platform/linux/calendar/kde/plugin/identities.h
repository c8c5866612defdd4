#pragma once
// The addresses by which the user's KDE identities know them, as the
// identity manager keeps them in its configuration file.

#include <QStringList>

namespace platform::akonadi {

// Every identity's primary address and aliases, in the file's order.
QStringList identityAddresses();

}  // namespace platform::akonadi
