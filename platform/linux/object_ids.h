#pragma once
// Where the identifiers of the objects the Linux backend hands out lie, in
// one place so one can see that no identifier names two objects.

#include <cstdint>

#include "platform/audio.h"

namespace platform {

// Audio objects. Devices (one per sink), taps and aggregate devices take
// identifiers one by one from here; process objects take them from
// FIRST_PROCESS_OBJECT_ID, apart from the others.
inline constexpr AudioObjectID FIRST_AUDIO_OBJECT_ID = kAudioObjectSystemObject + 1;
inline constexpr AudioObjectID FIRST_PROCESS_OBJECT_ID = 0x10000;

// Cameras. The node videoN is the camera FIRST_CAMERA_ID + N, the same for as
// long as the node exists; the graph's node N is FIRST_GRAPH_CAMERA_ID + N,
// above the video nodes' range. Nodes numbered beyond the range are left out.
inline constexpr CMIOObjectID FIRST_CAMERA_ID = 0x100;
inline constexpr std::uint32_t LAST_NODE_NUMBER = 0xFFFF;
inline constexpr CMIOObjectID FIRST_GRAPH_CAMERA_ID = 0x20000;
inline constexpr std::uint32_t LAST_GRAPH_NODE = 0xFFFFFFFF - FIRST_GRAPH_CAMERA_ID;
static_assert(FIRST_CAMERA_ID + LAST_NODE_NUMBER < FIRST_GRAPH_CAMERA_ID);

}  // namespace platform
