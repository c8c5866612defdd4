#pragma once
// A seccomp filter for every thread of the process (thread synchronisation):
// no program run, no other process inspected or written, no kernel module,
// mount or key ring touched, and network sockets only where the allowance
// has them. Denied calls fail with EPERM, so a library that merely probes
// for something keeps working. Where Landlock does not guard the files (the
// watcher, a kernel without it), the filter also refuses to create, write,
// rename or remove any file.

#include "platform/linux/confinement/allowance.h"

namespace platform::confinement {

// False when the kernel refused the filter.
bool installSeccompFilter(const Allowance& allowance, bool filesGuarded);

}  // namespace platform::confinement
