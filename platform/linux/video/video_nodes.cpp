#include "platform/linux/video/video_nodes.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <string_view>

#include "platform/util/mutex.h"

namespace platform::video {

namespace {

std::optional<std::uint32_t> nodeNumber(std::string_view name)
{
    constexpr std::string_view PREFIX = "video";
    if (name.substr(0, PREFIX.size()) != PREFIX || name.size() == PREFIX.size()) {
        return std::nullopt;
    }
    name.remove_prefix(PREFIX.size());
    std::uint32_t number = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
    if (error != std::errc() || end != name.data() + name.size()) {
        return std::nullopt;
    }
    return number;
}

bool capturesVideo(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return true;
    }
    v4l2_capability capability{};
    const int result = ::ioctl(fd, VIDIOC_QUERYCAP, &capability);
    ::close(fd);
    if (result != 0) {
        return true;
    }
    const std::uint32_t caps =
        (capability.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? capability.device_caps : capability.capabilities;
    return (caps & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)) != 0;
}

// A node is the same node while its device number and inode stay.
struct NodeIdentity {
    dev_t device;
    ino_t inode;
    bool operator==(const NodeIdentity&) const = default;
};

struct KnownNode {
    NodeIdentity identity;
    bool capture;
};

// Nodes already asked, shared by whichever threads list the nodes.
struct KnownNodes {
    platform::util::Mutex lock;
    std::map<std::string, KnownNode> byPath GUARDED_BY(lock);
};

// Opening a node wakes the camera up, so each node is asked only once.
bool isCaptureNode(const std::string& path, const NodeIdentity& identity)
{
    // Never destroyed: the process may exit while another thread reads.
    static auto* const known = new KnownNodes;
    platform::util::MutexLock guard(known->lock);
    auto entry = known->byPath.find(path);
    if (entry == known->byPath.end() || !(entry->second.identity == identity)) {
        known->byPath[path] = {identity, capturesVideo(path)};
        entry = known->byPath.find(path);
    }
    return entry->second.capture;
}

}  // namespace

std::vector<VideoNode> captureNodes(const std::string& deviceFolder)
{
    std::vector<VideoNode> nodes;
    DIR* const folder = ::opendir(deviceFolder.c_str());
    if (folder == nullptr) {
        return nodes;
    }
    while (const dirent* entry = ::readdir(folder)) {
        const auto number = nodeNumber(entry->d_name);
        if (!number) {
            continue;
        }
        std::string path = deviceFolder + "/" + entry->d_name;
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0) {
            continue;
        }
        const NodeIdentity identity{S_ISCHR(status.st_mode) ? status.st_rdev : status.st_dev, status.st_ino};
        if (isCaptureNode(path, identity)) {
            nodes.push_back({*number, std::move(path)});
        }
    }
    ::closedir(folder);
    std::sort(nodes.begin(), nodes.end(), [](const VideoNode& a, const VideoNode& b) { return a.number < b.number; });
    return nodes;
}

}  // namespace platform::video
