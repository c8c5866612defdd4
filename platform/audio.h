#pragma once
// The audio hardware and camera operations the capture and the watcher rely
// on. One backend implements them: platform/linux for the shipped helper,
// platform/sim for tests. Statuses are signed 32-bit codes, 0 meaning success.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/util/dispatch.h"
#include "platform/util/message.h"

namespace platform {
// The seam mirrors the platform's audio and camera API, names included.
// NOLINTBEGIN(readability-identifier-naming)

using OSStatus = std::int32_t;
using AudioObjectID = std::uint32_t;
using CMIOObjectID = std::uint32_t;

// Property selectors and scopes are four ASCII characters, the first in the
// most significant byte.
constexpr std::uint32_t fourCC(const char (&code)[5])
{
    return (std::uint32_t(std::uint8_t(code[0])) << 24) | (std::uint32_t(std::uint8_t(code[1])) << 16) |
           (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3]));
}

constexpr AudioObjectID kAudioObjectSystemObject = 1;
constexpr CMIOObjectID kCMIOObjectSystemObject = 1;
constexpr AudioObjectID kAudioObjectUnknown = 0;

constexpr std::uint32_t kAudioObjectPropertyScopeGlobal = fourCC("glob");
constexpr std::uint32_t kAudioObjectPropertyScopeWildcard = fourCC("****");
constexpr std::uint32_t kAudioObjectPropertyElementMain = 0;
constexpr std::uint32_t kAudioObjectPropertyElementWildcard = 0xFFFFFFFF;

constexpr std::uint32_t kAudioHardwarePropertyDefaultOutputDevice = fourCC("dOut");
constexpr std::uint32_t kAudioDevicePropertyDeviceUID = fourCC("uid ");
constexpr std::uint32_t kAudioObjectPropertyName = fourCC("lnam");
constexpr std::uint32_t kAudioTapPropertyFormat = fourCC("tfmt");
constexpr std::uint32_t kAudioHardwarePropertyProcessObjectList = fourCC("prs#");
constexpr std::uint32_t kAudioProcessPropertyIsRunningInput = fourCC("piri");
constexpr std::uint32_t kAudioProcessPropertyPID = fourCC("ppid");
constexpr std::uint32_t kAudioProcessPropertyBundleID = fourCC("pbid");
constexpr std::uint32_t kCMIOHardwarePropertyDevices = fourCC("dev#");
constexpr std::uint32_t kCMIODevicePropertyDeviceIsRunningSomewhere = fourCC("gone");

// Set in mFormatFlags when each channel has a buffer of its own.
constexpr std::uint32_t kAudioFormatFlagIsNonInterleaved = 1u << 5;

struct AudioObjectPropertyAddress {
    std::uint32_t mSelector;
    std::uint32_t mScope;
    std::uint32_t mElement;
};

// The 40-byte stream format record.
struct AudioStreamBasicDescription {
    double mSampleRate;
    std::uint32_t mFormatID;
    std::uint32_t mFormatFlags;
    std::uint32_t mBytesPerPacket;
    std::uint32_t mFramesPerPacket;
    std::uint32_t mBytesPerFrame;
    std::uint32_t mChannelsPerFrame;
    std::uint32_t mBitsPerChannel;
    std::uint32_t mReserved;
};
static_assert(sizeof(AudioStreamBasicDescription) == 40);

struct AudioBuffer {
    std::uint32_t mNumberChannels;
    std::uint32_t mDataByteSize;
    void* mData;  // null when the buffer holds no data
};

// A list of mNumberBuffers buffers.
struct AudioBufferList {
    std::uint32_t mNumberBuffers;
    const AudioBuffer* mBuffers;
};

struct AudioTimeStamp {
    double mSampleTime;
    std::uint64_t mHostTime;
};

// A string property value. The reader owns the string it receives through
// a property read and gives it back with StringRelease.
struct PlatformString;
using StringRef = PlatformString*;
StringRef StringCreate(const std::string& text);
const std::string& StringText(StringRef string);
void StringRelease(StringRef string);

// Reads a property. ioDataSize holds the size of outData on entry and the
// size written on return. String properties write one StringRef.
OSStatus AudioObjectGetPropertyData(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                    std::uint32_t qualifierSize, const void* qualifier, std::uint32_t* ioDataSize,
                                    void* outData);
OSStatus AudioObjectGetPropertyDataSize(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                        std::uint32_t qualifierSize, const void* qualifier, std::uint32_t* outDataSize);
OSStatus CMIOObjectGetPropertyData(CMIOObjectID object, const AudioObjectPropertyAddress* address,
                                   std::uint32_t qualifierSize, const void* qualifier, std::uint32_t dataSize,
                                   std::uint32_t* dataUsed, void* outData);
OSStatus CMIOObjectGetPropertyDataSize(CMIOObjectID object, const AudioObjectPropertyAddress* address,
                                       std::uint32_t qualifierSize, const void* qualifier, std::uint32_t* outDataSize);

// Called on the given queue after each change of the property.
using AudioObjectPropertyListenerBlock =
    std::function<void(std::uint32_t count, const AudioObjectPropertyAddress* addresses)>;
OSStatus AudioObjectAddPropertyListenerBlock(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                             platform::util::Queue* queue, AudioObjectPropertyListenerBlock listener);

// Describes a process tap: a stereo mix of the output of every process but
// the excluded ones, which still plays unless the mute behaviour (0:
// unmuted) says otherwise.
class CATapDescription {
public:
    static CATapDescription stereoGlobalTapButExcludeProcesses(std::vector<AudioObjectID> processes);
    void setUUID(const std::string& uuid) { uuid_ = uuid; }
    void setMuteBehavior(int behavior) { muteBehavior_ = behavior; }
    const std::string& UUID() const { return uuid_; }
    int muteBehavior() const { return muteBehavior_; }
    const std::vector<AudioObjectID>& excludedProcesses() const { return excluded_; }

private:
    std::vector<AudioObjectID> excluded_;
    std::string uuid_;
    int muteBehavior_ = 0;
};

// A fresh random UUID in its upper-case 36-character text form.
std::string makeUUID();

OSStatus AudioHardwareCreateProcessTap(const CATapDescription& description, AudioObjectID* outTapID);
OSStatus AudioHardwareDestroyProcessTap(AudioObjectID tap);

// Aggregate device description keys.
inline constexpr const char* kAudioAggregateDeviceNameKey = "name";
inline constexpr const char* kAudioAggregateDeviceMainSubDeviceKey = "master";
inline constexpr const char* kAudioAggregateDeviceIsPrivateKey = "private";  // true: no other application sees it
inline constexpr const char* kAudioAggregateDeviceTapListKey = "taps";
inline constexpr const char* kAudioSubTapUIDKey = "uid";

// The description is a dictionary with string keys (a JSON object).
OSStatus AudioHardwareCreateAggregateDevice(const Message& description, AudioObjectID* outDeviceID);
OSStatus AudioHardwareDestroyAggregateDevice(AudioObjectID device);

struct IOProc;
using AudioDeviceIOProcID = IOProc*;  // null means absent
using AudioDeviceIOBlock =
    std::function<void(const AudioTimeStamp* now, const AudioBufferList* inputData, const AudioTimeStamp* inputTime,
                       AudioBufferList* outputData, const AudioTimeStamp* outputTime)>;

// With no queue, the block runs on the device's audio IO thread.
OSStatus AudioDeviceCreateIOProcIDWithBlock(AudioDeviceIOProcID* outID, AudioObjectID device,
                                            platform::util::Queue* queue, AudioDeviceIOBlock block);
OSStatus AudioDeviceDestroyIOProcID(AudioObjectID device, AudioDeviceIOProcID proc);
OSStatus AudioDeviceStart(AudioObjectID device, AudioDeviceIOProcID proc);
// Once AudioDeviceStop and AudioDeviceDestroyIOProcID have returned, the
// block never runs again.
OSStatus AudioDeviceStop(AudioObjectID device, AudioDeviceIOProcID proc);

// NOLINTEND(readability-identifier-naming)
}  // namespace platform
