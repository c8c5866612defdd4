#pragma once
// The threaded main loop's lock as the compiler's lock analysis sees it. The
// loop lives once per process, so its lock is one process-wide capability:
// SessionLock takes it, and the loop runs every callback with it held. This
// object only names the lock; the loop does the locking.

#include "platform/util/thread_annotations.h"

namespace platform::pulse {

class CAPABILITY("mutex") LoopLock {};

inline LoopLock loopLock;

}  // namespace platform::pulse
