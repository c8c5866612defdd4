#pragma once
// What each confined mode may still do: the folders and files it reads, the
// TCP ports it connects to and the sockets it opens.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/confinement.h"

namespace platform::confinement {

enum class Access {
    Read,        // read files, list folders
    ReadDevice,  // read a device node and ask it with ioctl
    ReadWrite,   // read and write an existing file (never create one)
};

struct PathGrant {
    std::string path;  // a missing path is left out
    Access access;
};

struct Allowance {
    // Landlock: every file access not granted here is refused. The watcher
    // goes without: Landlock also keeps a confined process from inspecting
    // any process outside its domain (the file descriptors under
    // /proc/PID/fd included), which the camera scan must do for every
    // process. The seccomp filter still keeps it from writing.
    bool landlock = true;
    std::vector<PathGrant> paths;
    // AF_INET and AF_INET6 sockets, and the TCP ports they may connect to;
    // none binds.
    bool networkSockets = false;
    std::vector<std::uint16_t> tcpPorts;
    // Abstract Unix sockets of processes outside the confinement: only a
    // session bus at such an address needs them.
    bool abstractSockets = false;
};

Allowance allowanceFor(Confinement moment);

}  // namespace platform::confinement
