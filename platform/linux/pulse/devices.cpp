// Process taps and aggregate devices. A tap stands for the mix of everything
// the default sink plays; an aggregate device for a record stream, not yet
// connected, on the monitor of its main sink, in its tap's format.

#include "platform/linux/pulse/backend_call.h"
#include "platform/linux/pulse/io_proc.h"

namespace platform {

namespace {

using pulse::failureStatus;
using pulse::Objects;
using pulse::Session;
using pulse::SUCCESS;

std::string textAt(const Message& object, const char* key)
{
    const auto entry = object.find(key);
    return entry != object.end() && entry->is_string() ? entry->get<std::string>() : std::string();
}

// The UUID of the first tap listed in an aggregate description.
std::string firstTapUUID(const Message& description)
{
    const auto taps = description.find(kAudioAggregateDeviceTapListKey);
    if (taps == description.end() || !taps->is_array() || taps->empty() || !taps->front().is_object()) {
        return {};
    }
    return textAt(taps->front(), kAudioSubTapUIDKey);
}

// Why a tap cannot be made as described, or NOT_REFUSED.
OSStatus tapRefusal(const CATapDescription& description, const AudioObjectID* outTapID)
{
    if (outTapID == nullptr) {
        return failureStatus(PA_ERR_INVALID);
    }
    // The tap reads the sink's monitor: the mix of every stream, which stays
    // audible. Excluding processes or muting them cannot be done that way.
    if (!description.excludedProcesses().empty() || description.muteBehavior() != 0) {
        return failureStatus(PA_ERR_NOTSUPPORTED);
    }
    return pulse::NOT_REFUSED;
}

// Why an aggregate device cannot be made as described, or NOT_REFUSED.
OSStatus aggregateRefusal(const Message& description, const AudioObjectID* outDeviceID)
{
    if (outDeviceID == nullptr || !description.is_object()) {
        return failureStatus(PA_ERR_INVALID);
    }
    // The device is a record stream, which other applications never see as a
    // device: only a private one can be made.
    const auto isPrivate = description.find(kAudioAggregateDeviceIsPrivateKey);
    if (isPrivate == description.end() || *isPrivate != true) {
        return failureStatus(PA_ERR_NOTSUPPORTED);
    }
    return pulse::NOT_REFUSED;
}

OSStatus createAggregate(Session& session, const Message& description, pulse::TapRecord& tap,
                         AudioObjectID& outDeviceID) REQUIRES(pulse::loopLock)
{
    // A server that names a placeholder default sink has no such sink yet.
    pulse::SinkFacts sink;
    const std::string sinkName = textAt(description, kAudioAggregateDeviceMainSubDeviceKey);
    if (const OSStatus status = pulse::querySink(session, sinkName, sink); status != SUCCESS) {
        return status;
    }
    if (sink.monitorSource.empty()) {
        return failureStatus(PA_ERR_NOENTITY);
    }
    if (!tap.format) {
        tap.format = sink.format;
        tap.formatSink = sinkName;
    }
    // The default sink changed between reading the tap's format and naming
    // the device. The capture is told to rebuild on the new default; until
    // then the stream records the tap's sink, while it exists, in that
    // sink's own format (a stream in another sink's format makes the server
    // convert, or switch an idle sink to that rate for good).
    if (!tap.formatSink.empty() && tap.formatSink != sinkName && session.notifyChangeUnseen()) {
        pulse::SinkFacts tapSink;
        if (pulse::querySink(session, tap.formatSink, tapSink) == SUCCESS && !tapSink.monitorSource.empty()) {
            sink = tapSink;
        }
    }
    outDeviceID = Objects::shared().addAggregate(
        {textAt(description, kAudioAggregateDeviceNameKey), sink.monitorSource, *tap.format});
    return SUCCESS;
}

}  // namespace

OSStatus AudioHardwareCreateProcessTap(const CATapDescription& description, AudioObjectID* outTapID)
{
    return pulse::lockedCall(tapRefusal(description, outTapID), [&](Session& session) REQUIRES(pulse::loopLock) {
        // A tap is only a record here, but it needs a sound server to tap.
        if (const OSStatus status = session.connect(); status != SUCCESS) {
            return status;
        }
        *outTapID = Objects::shared().addTap({description.UUID(), std::nullopt, {}});
        return SUCCESS;
    });
}

OSStatus AudioHardwareDestroyProcessTap(AudioObjectID tap)
{
    return pulse::lockedCall(pulse::NOT_REFUSED, [tap](Session&) REQUIRES(pulse::loopLock) {
        return Objects::shared().removeTap(tap) ? SUCCESS : failureStatus(PA_ERR_NOENTITY);
    });
}

OSStatus AudioHardwareCreateAggregateDevice(const Message& description, AudioObjectID* outDeviceID)
{
    return pulse::objectCall(
        aggregateRefusal(description, outDeviceID),
        [&](Objects& objects) REQUIRES(pulse::loopLock) { return objects.tapWithUUID(firstTapUUID(description)); },
        [&](Session& session, pulse::TapRecord& tap)
            REQUIRES(pulse::loopLock) { return createAggregate(session, description, tap, *outDeviceID); });
}

OSStatus AudioHardwareDestroyAggregateDevice(AudioObjectID device)
{
    return pulse::objectCall(
        pulse::NOT_REFUSED, [device](Objects& objects) REQUIRES(pulse::loopLock) { return objects.aggregate(device); },
        [device](Session& session, pulse::AggregateRecord&) REQUIRES(pulse::loopLock) {
            pulse::stopStreamsOf(session, device);
            Objects::shared().removeAggregate(device);
            return SUCCESS;
        });
}

}  // namespace platform
