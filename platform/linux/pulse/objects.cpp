#include "platform/linux/pulse/objects.h"

namespace platform::pulse {

Objects& Objects::shared()
{
    static Objects* const objects = new Objects;
    return *objects;
}

AudioObjectID Objects::freshId()
{
    AudioObjectID id = ids.next();
    for (AudioObjectID tried = 1;
         tried < AudioObjectIds::COUNT && (deviceSinks.contains(id) || taps.contains(id) || aggregates.contains(id));
         ++tried) {
        id = ids.next();
    }
    return id;
}

AudioObjectID Objects::deviceForSink(const std::string& sinkName)
{
    if (const auto known = sinkDevices.find(sinkName); known != sinkDevices.end()) {
        return known->second;
    }
    const AudioObjectID id = freshId();
    sinkDevices.emplace(sinkName, id);
    deviceSinks.emplace(id, sinkName);
    return id;
}

const std::string* Objects::sinkOfDevice(AudioObjectID device) const
{
    const auto entry = deviceSinks.find(device);
    return entry == deviceSinks.end() ? nullptr : &entry->second;
}

AudioObjectID Objects::addTap(TapRecord tap)
{
    const AudioObjectID id = freshId();
    taps.emplace(id, std::move(tap));
    return id;
}

TapRecord* Objects::tap(AudioObjectID id)
{
    const auto entry = taps.find(id);
    return entry == taps.end() ? nullptr : &entry->second;
}

TapRecord* Objects::tapWithUUID(const std::string& uuid)
{
    for (auto& [id, tap] : taps) {
        if (tap.uuid == uuid) {
            return &tap;
        }
    }
    return nullptr;
}

bool Objects::removeTap(AudioObjectID id) { return taps.erase(id) == 1; }

AudioObjectID Objects::addAggregate(AggregateRecord aggregate)
{
    const AudioObjectID id = freshId();
    aggregates.emplace(id, std::move(aggregate));
    return id;
}

AggregateRecord* Objects::aggregate(AudioObjectID id)
{
    const auto entry = aggregates.find(id);
    return entry == aggregates.end() ? nullptr : &entry->second;
}

bool Objects::removeAggregate(AudioObjectID id) { return aggregates.erase(id) == 1; }

IOProc* Objects::addProc(AudioObjectID device, AudioDeviceIOBlock block)
{
    auto proc = std::make_unique<IOProc>();
    proc->device = device;
    proc->block = std::move(block);
    IOProc* const id = proc.get();
    procs.emplace(id, std::move(proc));
    return id;
}

IOProc* Objects::proc(AudioObjectID device, AudioDeviceIOProcID id)
{
    // The identifier is looked up, never followed, so a stale or foreign one
    // is refused instead of dereferenced.
    const auto entry = procs.find(id);
    return entry != procs.end() && entry->second->device == device ? entry->second.get() : nullptr;
}

void Objects::removeProc(IOProc* proc) { procs.erase(proc); }

std::vector<IOProc*> Objects::procsOf(AudioObjectID device)
{
    std::vector<IOProc*> found;
    for (auto& [id, proc] : procs) {
        if (proc->device == device) {
            found.push_back(id);
        }
    }
    return found;
}

}  // namespace platform::pulse
