#include "platform/linux/audio/video_devices.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

namespace platform::video {

namespace {

namespace fs = std::filesystem;

bool queriesAsCapture(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    v4l2_capability capability{};
    const bool answered = ::ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0;
    ::close(fd);
    const std::uint32_t caps =
        (capability.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? capability.device_caps : capability.capabilities;
    return answered && (caps & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)) != 0;
}

// Opening a node to ask what it is happens once per node: the answer is kept
// for as long as the same device sits behind the path.
bool isCaptureNode(const std::string& path)
{
    static std::mutex lock;
    static auto* const known = new std::map<std::string, std::pair<dev_t, bool>>;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISCHR(status.st_mode)) {
        return false;
    }
    std::lock_guard<std::mutex> guard(lock);
    const auto entry = known->find(path);
    if (entry != known->end() && entry->second.first == status.st_rdev) {
        return entry->second.second;
    }
    const bool capture = queriesAsCapture(path);
    (*known)[path] = {status.st_rdev, capture};
    return capture;
}

bool isSoundServerDaemon(const fs::path& process)
{
    static constexpr std::array<const char*, 4> kDaemons{"pipewire", "wireplumber", "pipewire-media-session",
                                                         "pipewire-pulse"};
    std::ifstream commFile(process / "comm");
    std::string comm;
    std::getline(commFile, comm);
    return std::find(kDaemons.begin(), kDaemons.end(), comm) != kDaemons.end();
}

bool holds(const fs::path& process, const std::string& path)
{
    std::error_code error;
    for (fs::directory_iterator fd(process / "fd", error), end; !error && fd != end; fd.increment(error)) {
        std::error_code unreadable;
        if (fs::read_symlink(fd->path(), unreadable) == path) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::vector<std::string> captureNodes()
{
    std::vector<std::string> nodes;
    std::error_code error;
    for (fs::directory_iterator entry("/dev", error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.rfind("video", 0) == 0 && isCaptureNode(entry->path().string())) {
            nodes.push_back(entry->path().string());
        }
    }
    std::sort(nodes.begin(), nodes.end());
    return nodes;
}

bool heldOpenByAnyone(const std::string& path, const std::string& procRoot)
{
    const std::string self = std::to_string(::getpid());
    std::error_code error;
    for (fs::directory_iterator process(procRoot, error), end; !error && process != end; process.increment(error)) {
        const std::string name = process->path().filename().string();
        const bool isProcess =
            !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!isProcess || name == self) {
            continue;
        }
        if (!isSoundServerDaemon(process->path()) && holds(process->path(), path)) {
            return true;
        }
    }
    return false;
}

}  // namespace platform::video
