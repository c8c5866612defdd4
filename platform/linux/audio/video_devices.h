#pragma once
// Cameras as the Linux kernel shows them: the video capture nodes
// /dev/video* (a camera's metadata nodes are left out), and whether some
// process holds one open.

#include <string>
#include <vector>

namespace platform::video {

// The capture nodes present now, in name order.
std::vector<std::string> captureNodes();

// True when a process other than this one and the sound server's own daemons
// (which keep cameras open to offer them) holds the path open. Processes
// whose descriptors may not be read are skipped.
bool heldOpenByAnyone(const std::string& path, const std::string& procRoot = "/proc");

}  // namespace platform::video
