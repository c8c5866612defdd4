#include "platform/linux/pulse/objects.h"

namespace platform::pulse {

Objects& Objects::shared()
{
    static Objects* const objects = new Objects;
    return *objects;
}

AudioObjectID Objects::deviceForSink(const std::string& sinkName)
{
    const auto [entry, added] = sinkDevices_.try_emplace(sinkName, nextId_);
    if (added) {
        deviceSinks_.emplace(nextId_++, sinkName);
    }
    return entry->second;
}

const std::string* Objects::sinkOfDevice(AudioObjectID device) const
{
    const auto entry = deviceSinks_.find(device);
    return entry == deviceSinks_.end() ? nullptr : &entry->second;
}

AudioObjectID Objects::addTap(TapRecord tap)
{
    taps_.emplace(nextId_, std::move(tap));
    return nextId_++;
}

TapRecord* Objects::tap(AudioObjectID id)
{
    const auto entry = taps_.find(id);
    return entry == taps_.end() ? nullptr : &entry->second;
}

TapRecord* Objects::tapWithUUID(const std::string& uuid)
{
    for (auto& [id, tap] : taps_) {
        if (tap.uuid == uuid) {
            return &tap;
        }
    }
    return nullptr;
}

bool Objects::removeTap(AudioObjectID id) { return taps_.erase(id) == 1; }

AudioObjectID Objects::addAggregate(AggregateRecord aggregate)
{
    aggregates_.emplace(nextId_, std::move(aggregate));
    return nextId_++;
}

AggregateRecord* Objects::aggregate(AudioObjectID id)
{
    const auto entry = aggregates_.find(id);
    return entry == aggregates_.end() ? nullptr : &entry->second;
}

bool Objects::removeAggregate(AudioObjectID id) { return aggregates_.erase(id) == 1; }

IOProc* Objects::addProc(AudioObjectID device, AudioDeviceIOBlock block)
{
    auto proc = std::make_unique<IOProc>();
    proc->device = device;
    proc->block = std::move(block);
    IOProc* const id = proc.get();
    procs_.emplace(id, std::move(proc));
    return id;
}

IOProc* Objects::proc(AudioObjectID device, AudioDeviceIOProcID id)
{
    // The identifier is looked up, never followed, so a stale or foreign one
    // is refused instead of dereferenced.
    const auto entry = procs_.find(id);
    return entry != procs_.end() && entry->second->device == device ? entry->second.get() : nullptr;
}

void Objects::removeProc(IOProc* proc) { procs_.erase(proc); }

std::vector<IOProc*> Objects::procsOf(AudioObjectID device)
{
    std::vector<IOProc*> found;
    for (auto& [id, proc] : procs_) {
        if (proc->device == device) {
            found.push_back(id);
        }
    }
    return found;
}

}  // namespace platform::pulse
