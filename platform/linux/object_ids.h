#pragma once
// Where the identifiers of the objects the Linux backend hands out lie, in
// one place so one can see that no identifier names two objects.

#include <cstdint>

#include "platform/audio.h"

namespace platform {

// Audio objects. Devices (one per sink), taps and aggregate devices take
// identifiers from FIRST_AUDIO_OBJECT_ID up to just below
// FIRST_PROCESS_OBJECT_ID (AudioObjectIds); process objects take them from
// FIRST_PROCESS_OBJECT_ID, apart from the others.
inline constexpr AudioObjectID FIRST_AUDIO_OBJECT_ID = kAudioObjectSystemObject + 1;
inline constexpr AudioObjectID FIRST_PROCESS_OBJECT_ID = 0x10000;

// The identifiers of devices, taps and aggregate devices, in turn: counting
// up, so an identifier let go is not soon given to another object (a caller
// still holding it finds nothing rather than a stranger), and past the last
// back to the first, so a capture rebuilt again and again never reaches
// the process objects' range. The owner skips those still in use; there are
// COUNT to go round, far more than ever live at once.
class AudioObjectIds {
public:
    static constexpr AudioObjectID COUNT = FIRST_PROCESS_OBJECT_ID - FIRST_AUDIO_OBJECT_ID;

    AudioObjectID next()
    {
        const AudioObjectID id = following;
        following = following + 1 == FIRST_PROCESS_OBJECT_ID ? FIRST_AUDIO_OBJECT_ID : following + 1;
        return id;
    }

private:
    AudioObjectID following = FIRST_AUDIO_OBJECT_ID;
};

// Cameras. The node videoN is the camera FIRST_CAMERA_ID + N, the same for as
// long as the node exists; the graph's node N is FIRST_GRAPH_CAMERA_ID + N,
// above the video nodes' range. Nodes numbered beyond the range are left out.
inline constexpr CMIOObjectID FIRST_CAMERA_ID = 0x100;
inline constexpr std::uint32_t LAST_NODE_NUMBER = 0xFFFF;
inline constexpr CMIOObjectID FIRST_GRAPH_CAMERA_ID = 0x20000;
inline constexpr std::uint32_t LAST_GRAPH_NODE = 0xFFFFFFFF - FIRST_GRAPH_CAMERA_ID;
static_assert(FIRST_CAMERA_ID + LAST_NODE_NUMBER < FIRST_GRAPH_CAMERA_ID);

}  // namespace platform
