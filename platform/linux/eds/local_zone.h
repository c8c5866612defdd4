#pragma once
// The name of the machine's local zone in the zone database, as the C
// library reads it: TZ when set, else the zone /etc/localtime links to.

#include <optional>
#include <string>

namespace platform::eds {

// Nothing when the zone has no database name (a POSIX rule in TZ, a copied
// /etc/localtime without /etc/timezone).
std::optional<std::string> localZoneName();

}  // namespace platform::eds
