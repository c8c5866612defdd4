// Not built yet: the process objects are not listed, so every read fails
// with a non-zero status and the watcher sees nobody recording.

#include "platform/linux/audio/watcher_properties.h"

#include "platform/linux/audio/status_codes.h"

namespace platform::pulse {

OSStatus readWatcherProperty(AudioObjectID, const AudioObjectPropertyAddress&, std::uint32_t, const void*,
                             std::uint32_t*, void*)
{
    return failureStatus(PA_ERR_NOTIMPLEMENTED);
}

OSStatus watcherPropertySize(AudioObjectID, const AudioObjectPropertyAddress&, std::uint32_t, const void*,
                             std::uint32_t*)
{
    return failureStatus(PA_ERR_NOTIMPLEMENTED);
}

}  // namespace platform::pulse
