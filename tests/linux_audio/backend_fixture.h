#pragma once
// Shared pieces of the backend tests: one private sound server for the whole
// test process (the backend keeps one connection per process), property
// reads, and a capture built straight on the platform operations.

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/audio.h"
#include "platform/util/mutex.h"
#include "tests/linux_audio/sound_server.h"

namespace linux_audio_test {

SoundServer& processServer();

class BackendTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    SoundServer& server() { return processServer(); }
    // Loads a null sink for the test; unloaded in TearDown.
    std::string loadSink(unsigned rate, unsigned channels);
    // Makes the sink the default and waits until the server reports it so:
    // on PipeWire the session manager applies the choice a moment after
    // pactl returns, and a read before then still names the old sink.
    void setDefaultSink(const std::string& name);
    // Asks for it without waiting, as a user clicking through outputs does.
    void requestDefaultSink(const std::string& name) { server().pactl({"set-default-sink", name}); }
    // The "Talvenor Audio" record streams the server knows of.
    std::vector<nlohmann::json> captureStreams();
    std::string sourceName(int index);
    const std::vector<std::string>& loadedModules() const { return moduleNames; }

private:
    std::vector<std::string> moduleNames;
};

platform::OSStatus readDefaultDevice(platform::AudioObjectID& device);
std::string readString(platform::AudioObjectID object, std::uint32_t selector, platform::OSStatus* status = nullptr);

// What the IO block saw, written on the client thread and read by the test.
struct BlockLog {
    platform::util::Mutex lock;
    std::vector<std::thread::id> threads GUARDED_BY(lock);
    std::vector<std::uint32_t> bufferCounts GUARDED_BY(lock);
    std::vector<std::uint32_t> byteSizes GUARDED_BY(lock);
    std::vector<double> sampleTimes GUARDED_BY(lock);
    std::vector<float> samples GUARDED_BY(lock);  // every float received, in order
    std::atomic<int> calls{0};
};

// A tap, an aggregate device on a sink and an IO proc, as the capture builds
// them; stopped and released on destruction.
class DirectCapture {
public:
    explicit DirectCapture(const std::string& sinkName);
    ~DirectCapture();
    platform::OSStatus built() const { return buildStatus; }
    platform::OSStatus start();
    void stop();  // stop, destroy the IO proc, the device and the tap
    std::shared_ptr<BlockLog> log() const { return blockLog; }
    platform::AudioObjectID device() const { return deviceId; }
    platform::AudioDeviceIOProcID proc() const { return procId; }

private:
    std::shared_ptr<BlockLog> blockLog = std::make_shared<BlockLog>();
    platform::OSStatus buildStatus = 0;
    platform::AudioObjectID tapId = 0;
    platform::AudioObjectID deviceId = 0;
    platform::AudioDeviceIOProcID procId = nullptr;
};

// Polls until the condition holds or the (generous) time runs out.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace linux_audio_test
