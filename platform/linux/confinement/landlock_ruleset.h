#pragma once
// A Landlock ruleset for an allowance: every file access the kernel can
// refuse is refused outside the granted paths, TCP (from ABI 4) is limited
// to the granted ports, and abstract Unix sockets and signals (from ABI 6)
// to the confined process.

#include "platform/linux/confinement/allowance.h"

namespace platform::confinement {

// The highest Landlock ABI the kernel offers; 0 when it has none or
// Landlock is switched off.
long landlockAbi();

// The ruleset's descriptor, or -1 when the kernel refuses to make one.
int makeRuleset(const Allowance& allowance, long abi);

}  // namespace platform::confinement
