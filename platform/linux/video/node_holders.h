#pragma once
// Which device nodes some process holds open, found by one pass over the
// open files of every process in the process table.

#include <string>
#include <vector>

namespace platform::video {

// For each node path (as the kernel names open files: absolute, without
// symbolic links), whether a process holds it open. Processes whose open
// files may not be read are skipped, and so are the sound server's own
// daemons, which keep camera nodes open to offer them. The pass ends once
// every node has been found held.
std::vector<bool> heldNodes(const std::string& processFolder, const std::vector<std::string>& nodePaths);

}  // namespace platform::video
