#pragma once
// Statuses of the Linux backend are the sound server's error codes. A failure
// is never reported as 0, even when the server left its error code unset.

#include <pulse/def.h>

#include "platform/audio.h"

namespace platform::pulse {

constexpr OSStatus SUCCESS = 0;
// The sound-server client library cannot be loaded, or lacks a function the
// backend calls: the server's "missing implementation" code.
constexpr OSStatus LIBRARY_MISSING = PA_ERR_NOTIMPLEMENTED;

constexpr OSStatus failureStatus(int serverError)
{
    return serverError > 0 ? OSStatus(serverError) : OSStatus(PA_ERR_UNKNOWN);
}

}  // namespace platform::pulse
