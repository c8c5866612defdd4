#include "platform/linux/video/node_holders.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace platform::video {

namespace {

bool isProcessEntry(const char* name)
{
    if (*name == '\0') {
        return false;
    }
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') {
            return false;
        }
    }
    return true;
}

// The daemons of the sound server: "pipewire" and its helpers
// ("pipewire-pulse", ...) and its session manager.
bool isSoundServerDaemon(int processFolder, const char* pid)
{
    const std::string path = std::string(pid) + "/comm";
    const int fd = ::openat(processFolder, path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char name[32] = {};
    ssize_t got;
    do {
        got = ::read(fd, name, sizeof name - 1);
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    std::string_view command(name, got > 0 ? static_cast<std::size_t>(got) : 0);
    if (!command.empty() && command.back() == '\n') {
        command.remove_suffix(1);
    }
    return command == "pipewire" || command.substr(0, 9) == "pipewire-" || command == "wireplumber";
}

// Marks the nodes this process holds open; false when it holds none or is a
// daemon of the sound server.
bool markHeld(int processFolder, const char* pid, const std::vector<std::string>& nodePaths, std::vector<bool>& held)
{
    const std::string fdPath = std::string(pid) + "/fd";
    const int fdFolder = ::openat(processFolder, fdPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdFolder < 0) {
        return false;  // gone, or not ours to read
    }
    DIR* const files = ::fdopendir(fdFolder);
    if (files == nullptr) {
        ::close(fdFolder);
        return false;
    }
    std::vector<std::size_t> found;
    char target[4096];
    while (const dirent* entry = ::readdir(files)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const ssize_t length = ::readlinkat(fdFolder, entry->d_name, target, sizeof target);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) {
            continue;
        }
        const std::string_view opened(target, static_cast<std::size_t>(length));
        for (std::size_t node = 0; node < nodePaths.size(); ++node) {
            if (!held[node] && opened == nodePaths[node]) {
                found.push_back(node);
            }
        }
    }
    ::closedir(files);
    if (found.empty() || isSoundServerDaemon(processFolder, pid)) {
        return false;
    }
    for (std::size_t node : found) {
        held[node] = true;
    }
    return true;
}

}  // namespace

std::vector<bool> heldNodes(const std::string& processFolder, const std::vector<std::string>& nodePaths)
{
    std::vector<bool> held(nodePaths.size(), false);
    if (nodePaths.empty()) {
        return held;
    }
    const int folderFd = ::open(processFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        return held;
    }
    DIR* const processes = ::fdopendir(folderFd);
    if (processes == nullptr) {
        ::close(folderFd);
        return held;
    }
    while (const dirent* entry = ::readdir(processes)) {
        if (!isProcessEntry(entry->d_name)) {
            continue;
        }
        if (markHeld(folderFd, entry->d_name, nodePaths, held) &&
            std::all_of(held.begin(), held.end(), [](bool node) { return node; })) {
            break;
        }
    }
    ::closedir(processes);
    return held;
}

}  // namespace platform::video
