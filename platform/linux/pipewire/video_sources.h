#pragma once
// The video sources of the PipeWire graph (cameras that PipeWire opened for
// its clients, and any other node that offers video) and whether each is in
// use: running, with a consumer linked to it. Camera apps on PipeWire
// desktops reach the camera this way, so the device node itself is held only
// by the PipeWire daemon.

#include <cstdint>
#include <vector>

namespace platform::pipewire {

struct VideoSource {
    std::uint32_t node = 0;  // the node's id in the graph
    bool inUse = false;
};

// In ascending node order. Empty when the PipeWire client library is
// missing or no PipeWire daemon can be reached. The first call connects (and
// so does a call after the daemon went away); later calls read a mirror of
// the graph that the PipeWire client thread keeps up to date.
std::vector<VideoSource> videoSources();

}  // namespace platform::pipewire
