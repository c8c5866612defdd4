// The simulated audio hardware and camera layer.

#include <cstdlib>
#include <cstring>

#include "platform/audio.h"
#include "platform/process.h"
#include "platform/sim/sim_world.h"

using namespace platform;

namespace platform::sim {

namespace {

// Status codes the simulated platform answers with on its own account.
constexpr OSStatus BAD_OBJECT = 560947818;     // '!obj'
constexpr OSStatus BAD_PROPERTY = 2003332927;  // 'who?'
constexpr OSStatus BAD_SIZE = 561211770;       // '!siz'
constexpr OSStatus ILLEGAL = 1852797029;       // 'nope'

std::string selectorText(std::uint32_t selector)
{
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) text[static_cast<std::size_t>(i)] = static_cast<char>(selector >> (24 - 8 * i));
    return text;
}

OSStatus writeValue(const void* value, std::uint32_t size, std::uint32_t* ioDataSize, void* outData)
{
    if (*ioDataSize < size) return BAD_SIZE;
    std::memcpy(outData, value, size);
    *ioDataSize = size;
    return 0;
}

OSStatus writeString(const std::string& text, std::uint32_t* ioDataSize, void* outData)
{
    StringRef value = StringCreate(text);
    OSStatus result = writeValue(&value, sizeof value, ioDataSize, outData);
    if (result != 0) StringRelease(value);
    return result;
}

OSStatus writeIDs(const std::vector<std::uint32_t>& ids, std::uint32_t* ioDataSize, void* outData)
{
    auto count = std::min<std::size_t>(ids.size(), *ioDataSize / 4);
    if (count > 0) std::memcpy(outData, ids.data(), count * 4);  // an empty list may come with no buffer
    *ioDataSize = static_cast<std::uint32_t>(count * 4);
    return 0;
}

AudioStreamBasicDescription formatOf(const Device& device)
{
    AudioStreamBasicDescription format{};
    format.mSampleRate = device.rate;
    format.mFormatID = fourCC("lpcm");
    format.mFormatFlags = 1u /* float */ | 8u /* packed */ | (device.planar ? kAudioFormatFlagIsNonInterleaved : 0);
    format.mChannelsPerFrame = device.channels;
    format.mBitsPerChannel = 32;
    format.mBytesPerFrame = format.mBytesPerPacket = device.planar ? 4 : 4 * device.channels;
    format.mFramesPerPacket = 1;
    return format;
}

const Process* findProcess(const World& w, AudioObjectID id) REQUIRES(w.mutex)
{
    for (const auto& process : w.processes) {
        if (process.id == id) return &process;
    }
    return nullptr;
}

std::vector<std::uint32_t> processIDs(const World& w) REQUIRES(w.mutex)
{
    std::vector<std::uint32_t> ids;
    for (const auto& process : w.processes) ids.push_back(process.id);
    return ids;
}

std::vector<std::uint32_t> cameraIDs(const World& w) REQUIRES(w.mutex)
{
    std::vector<std::uint32_t> ids;
    for (const auto& camera : w.cameras) ids.push_back(camera.id);
    return ids;
}

OSStatus readSystemProperty(World& w, std::uint32_t selector, std::uint32_t* ioDataSize, void* outData)
    REQUIRES(w.mutex)
{
    if (selector == kAudioHardwarePropertyDefaultOutputDevice) {
        return writeValue(&w.defaultDevice, sizeof w.defaultDevice, ioDataSize, outData);
    }
    if (selector == kAudioHardwarePropertyProcessObjectList) return writeIDs(processIDs(w), ioDataSize, outData);
    return BAD_PROPERTY;
}

OSStatus readObjectProperty(World& w, AudioObjectID object, std::uint32_t selector, std::uint32_t* ioDataSize,
                            void* outData) REQUIRES(w.mutex)
{
    if (auto tap = w.taps.find(object); tap != w.taps.end()) {
        if (selector != kAudioTapPropertyFormat) return BAD_PROPERTY;
        auto format = formatOf(tap->second.format);
        return writeValue(&format, sizeof format, ioDataSize, outData);
    }
    if (const Device* device = findDevice(w, object)) {
        if (selector == kAudioDevicePropertyDeviceUID) return writeString(device->uid, ioDataSize, outData);
        if (selector == kAudioObjectPropertyName) return writeString(device->name, ioDataSize, outData);
        return BAD_PROPERTY;
    }
    if (const Process* process = findProcess(w, object)) {
        if (selector == kAudioProcessPropertyIsRunningInput) {
            std::uint32_t running = process->runningInput ? 1 : 0;
            return writeValue(&running, sizeof running, ioDataSize, outData);
        }
        if (selector == kAudioProcessPropertyPID) return writeValue(&process->pid, 4, ioDataSize, outData);
        if (selector == kAudioProcessPropertyBundleID) {
            if (process->bundleID.empty()) return BAD_PROPERTY;
            return writeString(process->bundleID, ioDataSize, outData);
        }
        return BAD_PROPERTY;
    }
    return BAD_OBJECT;
}

}  // namespace

const Device* findDevice(const World& w, AudioObjectID id)
{
    for (const auto& device : w.devices) {
        if (device.id == id) return &device;
    }
    return nullptr;
}

void notifyListeners(World& w)
{
    static const AudioObjectPropertyAddress changed{kAudioHardwarePropertyDefaultOutputDevice,
                                                    kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
    for (const auto& listener : w.listeners) {
        listener.queue->async([block = listener.block] { block(1, &changed); });
    }
}

OSStatus recordCall(World& w, const std::string& operation, const std::string& detail)
{
    applyScenarioTimeline(w);
    w.log.push_back(operation);
    if (w.logFile) {
        std::fprintf(w.logFile, "%s%s%s\n", operation.c_str(), detail.empty() ? "" : " ", detail.c_str());
        std::fflush(w.logFile);
    }
    int call = ++w.callCounts[operation];
    auto [first, last] = w.failures.equal_range(operation);
    for (auto it = first; it != last; ++it) {
        if (it->second.atCall == 0 || it->second.atCall == call) return it->second.status;
    }
    return 0;
}

}  // namespace platform::sim

namespace platform {

using platform::sim::world;

OSStatus AudioObjectGetPropertyData(AudioObjectID object, const AudioObjectPropertyAddress* address, std::uint32_t,
                                    const void*, std::uint32_t* ioDataSize, void* outData)
{
    auto& w = world();
    platform::util::MutexLock lock(w.mutex);
    if (OSStatus injected = platform::sim::recordCall(
            w, "AudioObjectGetPropertyData:" + platform::sim::selectorText(address->mSelector))) {
        return injected;
    }
    if (object == kAudioObjectSystemObject) {
        return platform::sim::readSystemProperty(w, address->mSelector, ioDataSize, outData);
    }
    return platform::sim::readObjectProperty(w, object, address->mSelector, ioDataSize, outData);
}

OSStatus AudioObjectGetPropertyDataSize(AudioObjectID object, const AudioObjectPropertyAddress* address, std::uint32_t,
                                        const void*, std::uint32_t* outDataSize)
{
    auto& w = world();
    platform::util::MutexLock lock(w.mutex);
    if (OSStatus injected = platform::sim::recordCall(
            w, "AudioObjectGetPropertyDataSize:" + platform::sim::selectorText(address->mSelector))) {
        return injected;
    }
    if (object != kAudioObjectSystemObject || address->mSelector != kAudioHardwarePropertyProcessObjectList) {
        return platform::sim::BAD_PROPERTY;
    }
    *outDataSize = static_cast<std::uint32_t>(w.processes.size() * 4);
    return 0;
}

OSStatus CMIOObjectGetPropertyData(CMIOObjectID object, const AudioObjectPropertyAddress* address, std::uint32_t,
                                   const void*, std::uint32_t dataSize, std::uint32_t* dataUsed, void* outData)
{
    auto& w = world();
    platform::util::MutexLock lock(w.mutex);
    if (OSStatus injected = platform::sim::recordCall(
            w, "CMIOObjectGetPropertyData:" + platform::sim::selectorText(address->mSelector))) {
        return injected;
    }
    std::uint32_t size = dataSize;
    OSStatus result = platform::sim::BAD_PROPERTY;
    if (object == kCMIOObjectSystemObject && address->mSelector == kCMIOHardwarePropertyDevices) {
        result = platform::sim::writeIDs(platform::sim::cameraIDs(w), &size, outData);
    } else if (address->mSelector == kCMIODevicePropertyDeviceIsRunningSomewhere) {
        result = platform::sim::BAD_OBJECT;
        for (const auto& camera : w.cameras) {
            if (camera.id != object) continue;
            std::uint32_t running = camera.running ? 1 : 0;
            result = platform::sim::writeValue(&running, sizeof running, &size, outData);
        }
    }
    if (result == 0 && dataUsed) *dataUsed = size;
    return result;
}

OSStatus CMIOObjectGetPropertyDataSize(CMIOObjectID object, const AudioObjectPropertyAddress* address, std::uint32_t,
                                       const void*, std::uint32_t* outDataSize)
{
    auto& w = world();
    platform::util::MutexLock lock(w.mutex);
    if (OSStatus injected = platform::sim::recordCall(
            w, "CMIOObjectGetPropertyDataSize:" + platform::sim::selectorText(address->mSelector))) {
        return injected;
    }
    if (object != kCMIOObjectSystemObject || address->mSelector != kCMIOHardwarePropertyDevices) {
        return platform::sim::BAD_PROPERTY;
    }
    *outDataSize = static_cast<std::uint32_t>(w.cameras.size() * 4);
    return 0;
}

OSStatus AudioObjectAddPropertyListenerBlock(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                             platform::util::Queue* queue, AudioObjectPropertyListenerBlock listener)
{
    auto& w = world();
    platform::util::MutexLock lock(w.mutex);
    if (OSStatus injected = platform::sim::recordCall(w, "AudioObjectAddPropertyListenerBlock")) return injected;
    if (object != kAudioObjectSystemObject || address->mSelector != kAudioHardwarePropertyDefaultOutputDevice) {
        return platform::sim::BAD_PROPERTY;
    }
    w.listeners.push_back({queue, std::move(listener)});
    return 0;
}

OSStatus AudioHardwareCreateProcessTap(const CATapDescription& description, AudioObjectID* outTapID)
{
    auto& w = world();
    platform::util::MutexLock lock(w.mutex);
    w.tapHistory.push_back(description);
    if (OSStatus injected = platform::sim::recordCall(w, "AudioHardwareCreateProcessTap", description.UUID())) {
        return injected;
    }
    const platform::sim::Device* device = platform::sim::findDevice(w, w.defaultDevice);
    if (!device) return platform::sim::ILLEGAL;
    *outTapID = w.nextID++;
    w.taps[*outTapID] = {description, *device};
    return 0;
}

OSStatus AudioHardwareDestroyProcessTap(AudioObjectID tap)
{
    auto& w = world();
    platform::util::MutexLock lock(w.mutex);
    platform::sim::recordCall(w, "AudioHardwareDestroyProcessTap");
    return w.taps.erase(tap) ? 0 : platform::sim::BAD_OBJECT;
}

OSStatus AudioHardwareCreateAggregateDevice(const Message& description, AudioObjectID* outDeviceID)
{
    auto& w = world();
    platform::util::MutexLock lock(w.mutex);
    w.aggregateHistory.push_back(description);
    if (OSStatus injected = platform::sim::recordCall(w, "AudioHardwareCreateAggregateDevice", description.dump())) {
        return injected;
    }
    // The main sub-device must exist, and the tap must be one of ours.
    bool knownDevice = false;
    for (const auto& device : w.devices) knownDevice |= device.uid == description.value("master", "");
    bool knownTap = false;
    for (const auto& [id, tap] : w.taps) knownTap |= tap.description.UUID() == description["taps"][0].value("uid", "");
    if (!knownDevice || !knownTap) return platform::sim::ILLEGAL;
    *outDeviceID = w.nextID++;
    w.aggregates[*outDeviceID] = description;
    return 0;
}

OSStatus AudioHardwareDestroyAggregateDevice(AudioObjectID device)
{
    auto& w = world();
    platform::util::MutexLock lock(w.mutex);
    platform::sim::recordCall(w, "AudioHardwareDestroyAggregateDevice");
    return w.aggregates.erase(device) ? 0 : platform::sim::BAD_OBJECT;
}

OSStatus AudioDeviceCreateIOProcIDWithBlock(AudioDeviceIOProcID* outID, AudioObjectID device, platform::util::Queue*,
                                            AudioDeviceIOBlock block)
{
    auto& w = world();
    platform::util::MutexLock lock(w.mutex);
    if (OSStatus injected = platform::sim::recordCall(w, "AudioDeviceCreateIOProcIDWithBlock")) return injected;
    int call = w.callCounts["AudioDeviceCreateIOProcIDWithBlock"];
    for (int without : w.procsWithoutID) {
        if (without == call) return 0;
    }
    if (!w.aggregates.count(device)) return platform::sim::BAD_OBJECT;
    // Identifiers only need to be distinct; the address of a heap cell is.
    auto* id = reinterpret_cast<AudioDeviceIOProcID>(new char);
    w.procs[id] = {device, std::move(block), nullptr};
    *outID = id;
    return 0;
}

OSStatus AudioDeviceDestroyIOProcID(AudioObjectID, AudioDeviceIOProcID proc)
{
    std::unique_ptr<platform::sim::IOThread> stopping;
    auto& w = world();
    {
        platform::util::MutexLock lock(w.mutex);
        platform::sim::recordCall(w, "AudioDeviceDestroyIOProcID");
        auto it = w.procs.find(proc);
        if (it == w.procs.end()) return platform::sim::BAD_OBJECT;
        stopping = std::move(it->second.thread);
        w.procs.erase(it);
        delete reinterpret_cast<char*>(proc);
    }
    return 0;  // a still-running thread is joined here, outside the lock
}

OSStatus AudioDeviceStart(AudioObjectID, AudioDeviceIOProcID proc)
{
    auto& w = world();
    platform::util::MutexLock lock(w.mutex);
    if (OSStatus injected = platform::sim::recordCall(w, "AudioDeviceStart")) return injected;
    auto it = w.procs.find(proc);
    if (it == w.procs.end()) return platform::sim::BAD_OBJECT;
    if (it->second.thread) return 0;
    // The IO format is the format of the tap inside the aggregate device.
    const auto& tapUUID = w.aggregates[it->second.device]["taps"][0].value("uid", "");
    platform::sim::Device format;
    for (const auto& [id, tap] : w.taps) {
        if (tap.description.UUID() == tapUUID) format = tap.format;
    }
    it->second.thread = std::make_unique<platform::sim::IOThread>(it->second.block, format);
    return 0;
}

OSStatus AudioDeviceStop(AudioObjectID, AudioDeviceIOProcID proc)
{
    std::unique_ptr<platform::sim::IOThread> stopping;
    auto& w = world();
    {
        platform::util::MutexLock lock(w.mutex);
        platform::sim::recordCall(w, "AudioDeviceStop");
        auto it = w.procs.find(proc);
        if (it == w.procs.end()) return platform::sim::BAD_OBJECT;
        stopping = std::move(it->second.thread);
    }
    return 0;  // the IO thread is joined here, outside the lock
}

std::optional<std::int32_t> parentProcessID(std::int32_t pid)
{
    auto& w = world();
    platform::util::MutexLock lock(w.mutex);
    if (platform::sim::recordCall(w, "parentProcessID")) return std::nullopt;
    auto parent = w.parents.find(pid);
    if (parent == w.parents.end()) return std::nullopt;
    return parent->second;
}

}  // namespace platform
