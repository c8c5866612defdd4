#include "watcher/call_activity.h"

#include <set>

#include "platform/audio.h"
#include "platform/process.h"
#include "platform/property_reads.h"
#include "platform/util/host_identity.h"

using namespace platform;

namespace {

constexpr int MAX_ANCESTOR_LOOKUPS = 16;

// The process object list; empty when it cannot be sized or read. Entries
// the read leaves unfilled stay 0.
std::vector<AudioObjectID> processObjects()
{
    const auto address = globalAddress(kAudioHardwarePropertyProcessObjectList);
    std::uint32_t size = 0;
    if (AudioObjectGetPropertyDataSize(kAudioObjectSystemObject, &address, 0, nullptr, &size) != 0) return {};
    std::vector<AudioObjectID> objects(size / sizeof(AudioObjectID), 0);
    std::uint32_t readSize = static_cast<std::uint32_t>(objects.size() * sizeof(AudioObjectID));
    if (AudioObjectGetPropertyData(kAudioObjectSystemObject, &address, 0, nullptr, &readSize, objects.data()) != 0) {
        return {};
    }
    return objects;
}

std::optional<std::uint32_t> readWord(AudioObjectID object, std::uint32_t selector)
{
    const auto address = globalAddress(selector);
    std::uint32_t value = 0;
    std::uint32_t size = sizeof value;
    if (AudioObjectGetPropertyData(object, &address, 0, nullptr, &size, &value) != 0) return std::nullopt;
    return value;
}

bool belongsToHost(const std::string& bundle) { return bundle.rfind(platform::util::HOST_ID, 0) == 0; }

// The process's label, or nothing when it does not count.
std::optional<std::string> labelOf(AudioObjectID object, std::int32_t parentPid)
{
    auto running = readWord(object, kAudioProcessPropertyIsRunningInput);
    if (!running || *running == 0) return std::nullopt;
    auto pid = readWord(object, kAudioProcessPropertyPID);
    if (!pid) return std::nullopt;
    const auto processID = static_cast<std::int32_t>(*pid);
    std::string bundle = readStringProperty(object, kAudioProcessPropertyBundleID);
    if (belongsToHost(bundle) || descendsFrom(processID, parentPid)) return std::nullopt;
    if (bundle.empty()) return "pid:" + std::to_string(processID);
    return bundle;
}

}  // namespace

bool descendsFrom(std::int32_t pid, std::int32_t ancestor)
{
    std::int32_t current = pid;
    for (int lookup = 0; lookup < MAX_ANCESTOR_LOOKUPS; ++lookup) {
        // The comparison comes before the stop below 2, so an ancestor of 1
        // still matches.
        if (current == ancestor) return true;
        if (current < 2) return false;
        current = parentProcessID(current).value_or(0);
    }
    return false;
}

std::vector<std::string> recordingApps(std::int32_t parentPid)
{
    std::set<std::string> labels;  // std::string orders by code point, and equal labels collapse
    for (AudioObjectID object : processObjects()) {
        if (auto label = labelOf(object, parentPid)) labels.insert(std::move(*label));
    }
    return {labels.begin(), labels.end()};
}

bool cameraInUse()
{
    const auto listAddress = globalAddress(kCMIOHardwarePropertyDevices);
    std::uint32_t size = 0;
    if (CMIOObjectGetPropertyDataSize(kCMIOObjectSystemObject, &listAddress, 0, nullptr, &size) != 0) return false;
    std::vector<CMIOObjectID> devices(size / sizeof(CMIOObjectID), 0);
    std::uint32_t used = 0;
    if (CMIOObjectGetPropertyData(kCMIOObjectSystemObject, &listAddress, 0, nullptr, size, &used, devices.data()) !=
        0) {
        return false;
    }
    const AudioObjectPropertyAddress runningAddress{kCMIODevicePropertyDeviceIsRunningSomewhere,
                                                    kAudioObjectPropertyScopeWildcard,
                                                    kAudioObjectPropertyElementWildcard};
    for (CMIOObjectID device : devices) {
        std::uint32_t running = 0;
        std::uint32_t runningUsed = 0;
        if (CMIOObjectGetPropertyData(device, &runningAddress, 0, nullptr, sizeof running, &runningUsed, &running) ==
                0 &&
            running != 0) {
            return true;
        }
    }
    return false;
}

Message callsMessage(const std::vector<std::string>& apps, bool camera)
{
    return {{"type", "calls"}, {"microphone", !apps.empty()}, {"camera", camera}, {"apps", apps}};
}
