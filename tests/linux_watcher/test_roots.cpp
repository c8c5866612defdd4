// The camera scan's folders for test builds: TALVENOR_TEST_DEV_ROOT and
// TALVENOR_TEST_PROC_ROOT when set, else the system's own. Linked into a
// program in place of the backend's definition.

#include <cstdlib>

#include "platform/linux/system_roots.h"

namespace platform {

SystemRoots systemRoots()
{
    const char* devices = std::getenv("TALVENOR_TEST_DEV_ROOT");
    const char* processes = std::getenv("TALVENOR_TEST_PROC_ROOT");
    return {devices != nullptr ? devices : "/dev", processes != nullptr ? processes : "/proc"};
}

}  // namespace platform
