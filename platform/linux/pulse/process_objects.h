#pragma once
// The properties the call watcher reads: the process object list and each
// process's running-input flag, pid and application id. Callers hold the
// session lock.

#include "platform/audio.h"
#include "platform/linux/pulse/loop_lock.h"

namespace platform::pulse {

class Session;

OSStatus readWatcherProperty(Session& session, AudioObjectID object, const AudioObjectPropertyAddress& address,
                             std::uint32_t qualifierSize, const void* qualifier, std::uint32_t* ioDataSize,
                             void* outData) REQUIRES(loopLock);
OSStatus watcherPropertySize(Session& session, AudioObjectID object, const AudioObjectPropertyAddress& address,
                             std::uint32_t qualifierSize, const void* qualifier, std::uint32_t* outDataSize)
    REQUIRES(loopLock);

}  // namespace platform::pulse
