// Property reads: the default sink as device, a device's sink name and
// description, and a tap's format (the default sink's rate and channels,
// 32-bit float, interleaved).

#include <cstring>

#include "platform/linux/pulse/backend_call.h"
#include "platform/linux/pulse/process_objects.h"
#include "platform/linux/pulse/property_values.h"

namespace platform {

namespace {

using pulse::failureStatus;
using pulse::Objects;
using pulse::Session;
using pulse::SUCCESS;
using pulse::writeString;
using pulse::writeValue;

constexpr std::uint32_t LINEAR_PCM = fourCC("lpcm");
constexpr std::uint32_t FLOAT_FLAG = 1u << 0;
constexpr std::uint32_t PACKED_FLAG = 1u << 3;

AudioStreamBasicDescription describe(const pulse::StreamFormat& format)
{
    const std::uint32_t channels = format.spec.channels;
    const std::uint32_t frameBytes = std::uint32_t(sizeof(float)) * channels;
    return {double(format.spec.rate), LINEAR_PCM, FLOAT_FLAG | PACKED_FLAG, frameBytes, 1, frameBytes, channels, 32, 0};
}

// When no real default sink comes, the name the server gives stands, if
// any: creating the aggregate device on it reports the missing sink.
OSStatus readDefaultDevice(Session& session, std::uint32_t* ioDataSize, void* outData) REQUIRES(pulse::loopLock)
{
    pulse::ServerFacts server;
    pulse::SinkFacts sink;
    bool found = false;
    if (const OSStatus status = pulse::awaitDefaultSink(session, server, sink, found); status != SUCCESS) {
        return status;
    }
    if (server.defaultSink.empty()) {
        return failureStatus(PA_ERR_NOENTITY);
    }
    return writeValue(Objects::shared().deviceForSink(server.defaultSink), ioDataSize, outData);
}

OSStatus readDeviceUID(AudioObjectID device, std::uint32_t* ioDataSize, void* outData) REQUIRES(pulse::loopLock)
{
    const std::string* const sinkName = Objects::shared().sinkOfDevice(device);
    if (sinkName == nullptr) {
        return failureStatus(PA_ERR_NOENTITY);
    }
    return writeString(*sinkName, ioDataSize, outData);
}

OSStatus readDeviceName(Session& session, AudioObjectID device, std::uint32_t* ioDataSize, void* outData)
    REQUIRES(pulse::loopLock)
{
    const std::string* const sinkName = Objects::shared().sinkOfDevice(device);
    if (sinkName == nullptr) {
        return failureStatus(PA_ERR_NOENTITY);
    }
    pulse::SinkFacts sink;
    if (const OSStatus status = pulse::querySink(session, *sinkName, sink); status != SUCCESS) {
        return status;
    }
    return writeString(sink.description, ioDataSize, outData);
}

// The format is taken from the default sink the first time it is read and
// stays the tap's from then on. A server where no real default sink came
// within the wait gives its own default format: there is nothing to record,
// and creating the aggregate device reports that.
OSStatus readTapFormat(Session& session, AudioObjectID tapId, std::uint32_t* ioDataSize, void* outData)
    REQUIRES(pulse::loopLock)
{
    pulse::TapRecord* const tap = Objects::shared().tap(tapId);
    if (tap == nullptr) {
        return failureStatus(PA_ERR_NOENTITY);
    }
    if (!tap->format) {
        pulse::ServerFacts server;
        pulse::SinkFacts sink;
        bool found = false;
        if (const OSStatus status = pulse::awaitDefaultSink(session, server, sink, found); status != SUCCESS) {
            return status;
        }
        tap->format = found ? sink.format : server.defaultFormat;
        if (found) {
            tap->formatSink = server.defaultSink;
        }
    }
    return writeValue(describe(*tap->format), ioDataSize, outData);
}

bool isWatcherProperty(std::uint32_t selector)
{
    return selector == kAudioHardwarePropertyProcessObjectList || selector == kAudioProcessPropertyIsRunningInput ||
           selector == kAudioProcessPropertyPID || selector == kAudioProcessPropertyBundleID;
}

// Why no listener can be added at that address, or NOT_REFUSED.
OSStatus listenerRefusal(AudioObjectID object, const AudioObjectPropertyAddress* address)
{
    if (address == nullptr) {
        return failureStatus(PA_ERR_INVALID);
    }
    // Only the default output device is watched for changes.
    if (object != kAudioObjectSystemObject || address->mSelector != kAudioHardwarePropertyDefaultOutputDevice) {
        return failureStatus(PA_ERR_NOTSUPPORTED);
    }
    return pulse::NOT_REFUSED;
}

}  // namespace

OSStatus AudioObjectGetPropertyData(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                    std::uint32_t qualifierSize, const void* qualifier, std::uint32_t* ioDataSize,
                                    void* outData)
{
    const OSStatus refusal = pulse::invalidUnless(address != nullptr && ioDataSize != nullptr && outData != nullptr);
    return pulse::lockedCall(refusal, [&](Session& session) REQUIRES(pulse::loopLock) {
        if (isWatcherProperty(address->mSelector)) {
            return pulse::readWatcherProperty(session, object, *address, qualifierSize, qualifier, ioDataSize, outData);
        }
        switch (address->mSelector) {
        case kAudioHardwarePropertyDefaultOutputDevice:
            return object == kAudioObjectSystemObject ? readDefaultDevice(session, ioDataSize, outData)
                                                      : failureStatus(PA_ERR_NOENTITY);
        case kAudioDevicePropertyDeviceUID: return readDeviceUID(object, ioDataSize, outData);
        case kAudioObjectPropertyName: return readDeviceName(session, object, ioDataSize, outData);
        case kAudioTapPropertyFormat: return readTapFormat(session, object, ioDataSize, outData);
        default: return failureStatus(PA_ERR_NOTSUPPORTED);
        }
    });
}

OSStatus AudioObjectGetPropertyDataSize(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                        std::uint32_t qualifierSize, const void* qualifier, std::uint32_t* outDataSize)
{
    const OSStatus refusal = pulse::invalidUnless(address != nullptr && outDataSize != nullptr);
    if (refusal == pulse::NOT_REFUSED && isWatcherProperty(address->mSelector)) {
        return pulse::lockedCall(refusal, [&](Session& session) REQUIRES(pulse::loopLock) {
            return pulse::watcherPropertySize(session, object, *address, qualifierSize, qualifier, outDataSize);
        });
    }
    // The other sizes are fixed: no server is asked.
    return pulse::loadedCall(refusal, [&] {
        switch (address->mSelector) {
        case kAudioHardwarePropertyDefaultOutputDevice: *outDataSize = sizeof(AudioObjectID); return SUCCESS;
        case kAudioDevicePropertyDeviceUID:
        case kAudioObjectPropertyName: *outDataSize = sizeof(StringRef); return SUCCESS;
        case kAudioTapPropertyFormat: *outDataSize = sizeof(AudioStreamBasicDescription); return SUCCESS;
        default: return failureStatus(PA_ERR_NOTSUPPORTED);
        }
    });
}

OSStatus AudioObjectAddPropertyListenerBlock(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                             platform::util::Queue* queue, AudioObjectPropertyListenerBlock listener)
{
    return pulse::lockedCall(listenerRefusal(object, address), [&](Session& session) REQUIRES(pulse::loopLock) {
        return session.addChangeListener(queue, std::move(listener));
    });
}

}  // namespace platform
