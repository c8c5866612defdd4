#pragma once
// The properties the call watcher reads: the process object list and each
// process's running-input flag, pid and application id.

#include "platform/audio.h"

namespace platform::pulse {

OSStatus readWatcherProperty(AudioObjectID object, const AudioObjectPropertyAddress& address,
                             std::uint32_t qualifierSize, const void* qualifier, std::uint32_t* ioDataSize,
                             void* outData);
OSStatus watcherPropertySize(AudioObjectID object, const AudioObjectPropertyAddress& address,
                             std::uint32_t qualifierSize, const void* qualifier, std::uint32_t* outDataSize);

}  // namespace platform::pulse
