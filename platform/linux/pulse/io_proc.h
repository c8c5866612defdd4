#pragma once
// The record streams behind IO procs, as the device code needs them.

#include "platform/audio.h"
#include "platform/linux/pulse/loop_lock.h"

namespace platform::pulse {

class Session;
// Stops and forgets every IO proc of a device that is going away. The
// caller holds the session lock.
void stopStreamsOf(Session& session, AudioObjectID device) REQUIRES(loopLock);

}  // namespace platform::pulse
