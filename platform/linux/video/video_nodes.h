#pragma once
// The video capture nodes in the device folder: videoN entries that capture
// video, not a camera's metadata nodes.

#include <cstdint>
#include <string>
#include <vector>

namespace platform::video {

struct VideoNode {
    std::uint32_t number = 0;  // N of videoN
    std::string path;
};

// In ascending order of N. What a node can do is asked once per node and
// remembered until the node is replaced; a node that cannot be asked counts
// as a capture node.
std::vector<VideoNode> captureNodes(const std::string& deviceFolder);

}  // namespace platform::video
