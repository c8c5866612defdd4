// The camera layer on Linux: the devices are the video capture nodes of the
// device folder, and a device runs somewhere while a process other than the
// sound server's daemons holds its node open. Where a PipeWire daemon runs,
// the video sources of its graph are devices too, running while a consumer
// is linked: apps that reach a camera through PipeWire leave its node held
// by the daemon alone. Reading the device list takes
// one look for all nodes; a device's running state is the one that look
// found. The look reads the open files of every process only when a node
// was opened or closed since the last one (the kernel tells), since that
// scan is by far the dearest part of a tick.

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/audio.h"
#include "platform/linux/object_ids.h"
#include "platform/linux/pipewire/video_sources.h"
#include "platform/linux/pulse/status_codes.h"
#include "platform/linux/system_roots.h"
#include "platform/linux/video/node_activity.h"
#include "platform/linux/video/node_holders.h"
#include "platform/linux/video/video_nodes.h"
#include "platform/util/mutex.h"

namespace platform {

namespace {

using pulse::failureStatus;
using pulse::SUCCESS;

struct Camera {
    CMIOObjectID id;
    bool running;
};

std::vector<video::VideoNode> nodes()
{
    auto found = video::captureNodes(systemRoots().devices);
    std::erase_if(found, [](const video::VideoNode& node) { return node.number > LAST_NODE_NUMBER; });
    return found;
}

std::vector<pipewire::VideoSource> graphSources()
{
    auto found = pipewire::videoSources();
    std::erase_if(found, [](const pipewire::VideoSource& source) { return source.node > LAST_GRAPH_NODE; });
    return found;
}

// Open files are named by their path without symbolic links.
std::string resolved(const std::string& path)
{
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : path;
}

// Which of the nodes are held, scanning only when they may have changed.
std::vector<bool> heldNodes(const std::vector<std::string>& paths)
{
    // Shared by whichever threads read camera properties (the watcher reads
    // them from the main queue only), always under lock. Never destroyed:
    // the process may exit while another thread reads.
    struct HeldNodes {
        platform::util::Mutex lock;
        video::NodeActivity activity GUARDED_BY(lock);
        std::vector<bool> lastHeld GUARDED_BY(lock);
    };
    static auto* const held = new HeldNodes;
    platform::util::MutexLock guard(held->lock);
    if (held->activity.changedSince(paths)) {
        held->lastHeld = video::heldNodes(systemRoots().processes, paths);
    }
    return held->lastHeld;
}

std::vector<Camera> lookAtCameras()
{
    const auto found = nodes();
    std::vector<std::string> paths;
    paths.reserve(found.size());
    for (const auto& node : found) {
        paths.push_back(resolved(node.path));
    }
    const std::vector<bool> held = heldNodes(paths);
    const auto sources = graphSources();
    std::vector<Camera> cameras;
    cameras.reserve(found.size() + sources.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        cameras.push_back({FIRST_CAMERA_ID + found[i].number, held[i]});
    }
    for (const auto& source : sources) {
        cameras.push_back({FIRST_GRAPH_CAMERA_ID + source.node, source.inUse});
    }
    return cameras;
}

// The cameras of the last device-list read.
platform::util::Mutex lastLookLock;
std::vector<Camera> lastLook GUARDED_BY(lastLookLock);

OSStatus readDevices(std::uint32_t dataSize, std::uint32_t* dataUsed, void* outData)
{
    auto cameras = lookAtCameras();
    const std::size_t count = std::min<std::size_t>(dataSize / sizeof(CMIOObjectID), cameras.size());
    auto* ids = static_cast<CMIOObjectID*>(outData);
    for (std::size_t i = 0; i < count; ++i) {
        ids[i] = cameras[i].id;
    }
    if (dataUsed != nullptr) {
        *dataUsed = static_cast<std::uint32_t>(count * sizeof(CMIOObjectID));
    }
    platform::util::MutexLock guard(lastLookLock);
    lastLook = std::move(cameras);
    return SUCCESS;
}

OSStatus readRunning(CMIOObjectID device, std::uint32_t dataSize, std::uint32_t* dataUsed, void* outData)
{
    if (dataSize < sizeof(std::uint32_t)) {
        return failureStatus(PA_ERR_INVALID);
    }
    platform::util::MutexLock guard(lastLookLock);
    // A device asked about before any list read gets a look of its own.
    if (lastLook.empty()) {
        lastLook = lookAtCameras();
    }
    for (const Camera& camera : lastLook) {
        if (camera.id == device) {
            const std::uint32_t running = camera.running ? 1 : 0;
            std::memcpy(outData, &running, sizeof running);
            if (dataUsed != nullptr) {
                *dataUsed = sizeof running;
            }
            return SUCCESS;
        }
    }
    return failureStatus(PA_ERR_NOENTITY);
}

}  // namespace

OSStatus CMIOObjectGetPropertyData(CMIOObjectID object, const AudioObjectPropertyAddress* address, std::uint32_t,
                                   const void*, std::uint32_t dataSize, std::uint32_t* dataUsed, void* outData)
{
    if (address == nullptr || (outData == nullptr && dataSize > 0)) {
        return failureStatus(PA_ERR_INVALID);
    }
    if (address->mSelector == kCMIOHardwarePropertyDevices) {
        return object == kCMIOObjectSystemObject ? readDevices(dataSize, dataUsed, outData)
                                                 : failureStatus(PA_ERR_NOENTITY);
    }
    if (address->mSelector == kCMIODevicePropertyDeviceIsRunningSomewhere) {
        return readRunning(object, dataSize, dataUsed, outData);
    }
    return failureStatus(PA_ERR_NOTSUPPORTED);
}

OSStatus CMIOObjectGetPropertyDataSize(CMIOObjectID object, const AudioObjectPropertyAddress* address, std::uint32_t,
                                       const void*, std::uint32_t* outDataSize)
{
    if (address == nullptr || outDataSize == nullptr) {
        return failureStatus(PA_ERR_INVALID);
    }
    if (address->mSelector == kCMIOHardwarePropertyDevices) {
        if (object != kCMIOObjectSystemObject) {
            return failureStatus(PA_ERR_NOENTITY);
        }
        *outDataSize = static_cast<std::uint32_t>((nodes().size() + graphSources().size()) * sizeof(CMIOObjectID));
        return SUCCESS;
    }
    if (address->mSelector == kCMIODevicePropertyDeviceIsRunningSomewhere) {
        *outDataSize = sizeof(std::uint32_t);
        return SUCCESS;
    }
    return failureStatus(PA_ERR_NOTSUPPORTED);
}

}  // namespace platform
