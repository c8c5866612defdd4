// Not built yet: the camera list is not read, so both operations fail with a
// non-zero status and the watcher sees no camera in use.

#include "platform/audio.h"
#include "platform/linux/audio/status_codes.h"

namespace platform {

OSStatus CMIOObjectGetPropertyData(CMIOObjectID, const AudioObjectPropertyAddress*, std::uint32_t, const void*,
                                   std::uint32_t, std::uint32_t*, void*)
{
    return pulse::failureStatus(PA_ERR_NOTIMPLEMENTED);
}

OSStatus CMIOObjectGetPropertyDataSize(CMIOObjectID, const AudioObjectPropertyAddress*, std::uint32_t, const void*,
                                       std::uint32_t*)
{
    return pulse::failureStatus(PA_ERR_NOTIMPLEMENTED);
}

}  // namespace platform
