// Placeholders for the audio operations while the sound-server backend is
// written: every operation fails with a non-zero status, so nothing above
// mistakes them for success.

#include "platform/audio.h"

namespace platform {

namespace {
constexpr OSStatus kNotBuilt = -1;
}

OSStatus AudioObjectGetPropertyData(AudioObjectID, const AudioObjectPropertyAddress*, std::uint32_t, const void*,
                                    std::uint32_t*, void*)
{
    return kNotBuilt;
}

OSStatus AudioObjectGetPropertyDataSize(AudioObjectID, const AudioObjectPropertyAddress*, std::uint32_t,
                                        const void*, std::uint32_t*)
{
    return kNotBuilt;
}

OSStatus CMIOObjectGetPropertyData(CMIOObjectID, const AudioObjectPropertyAddress*, std::uint32_t, const void*,
                                   std::uint32_t, std::uint32_t*, void*)
{
    return kNotBuilt;
}

OSStatus CMIOObjectGetPropertyDataSize(CMIOObjectID, const AudioObjectPropertyAddress*, std::uint32_t, const void*,
                                       std::uint32_t*)
{
    return kNotBuilt;
}

OSStatus AudioObjectAddPropertyListenerBlock(AudioObjectID, const AudioObjectPropertyAddress*, dispatch::Queue*,
                                             AudioObjectPropertyListenerBlock)
{
    return kNotBuilt;
}

OSStatus AudioHardwareCreateProcessTap(const CATapDescription&, AudioObjectID*) { return kNotBuilt; }
OSStatus AudioHardwareDestroyProcessTap(AudioObjectID) { return kNotBuilt; }
OSStatus AudioHardwareCreateAggregateDevice(const Message&, AudioObjectID*) { return kNotBuilt; }
OSStatus AudioHardwareDestroyAggregateDevice(AudioObjectID) { return kNotBuilt; }

OSStatus AudioDeviceCreateIOProcIDWithBlock(AudioDeviceIOProcID*, AudioObjectID, dispatch::Queue*,
                                            AudioDeviceIOBlock)
{
    return kNotBuilt;
}

OSStatus AudioDeviceDestroyIOProcID(AudioObjectID, AudioDeviceIOProcID) { return kNotBuilt; }
OSStatus AudioDeviceStart(AudioObjectID, AudioDeviceIOProcID) { return kNotBuilt; }
OSStatus AudioDeviceStop(AudioObjectID, AudioDeviceIOProcID) { return kNotBuilt; }

}  // namespace platform
