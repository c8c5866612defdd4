#include "platform/linux/system_roots.h"

namespace platform {

SystemRoots systemRoots() { return {"/dev", "/proc"}; }

}  // namespace platform
