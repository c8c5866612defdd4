#pragma once
// Who the helper is to the rest of the system, in one place: the host
// application's identifier and the names the helper derives from it.

namespace platform::util {

// Identifiers of the host application and its parts begin with this.
inline constexpr const char* HOST_ID = "com.corvanet.talvenor";
// The helper's audio side, as the sound server and the watcher see it: a
// watcher that lists recording applications leaves it out.
inline constexpr const char* AUDIO_ID = "com.corvanet.talvenor.audio";
// The serial queue that writes to the host.
inline constexpr const char* LINK_QUEUE_LABEL = "com.corvanet.talvenor.audio.link";
// The helper's name where a person reads it (the sound server's client list).
inline constexpr const char* DISPLAY_NAME = "Talvenor Audio";

}  // namespace platform::util
