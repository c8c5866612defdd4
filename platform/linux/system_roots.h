#pragma once
// Where the camera scan finds device nodes and the process table. Defined
// alone in its own source file, so that a test build can define it again
// and point the scan at folders of its own.

namespace platform {

struct SystemRoots {
    const char* devices;    // "/dev"
    const char* processes;  // "/proc"
};

SystemRoots systemRoots();

}  // namespace platform
