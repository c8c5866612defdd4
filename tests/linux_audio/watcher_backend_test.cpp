// The watcher's view of the sound server and of cameras.

#include <fcntl.h>
#include <unistd.h>

#include "platform/linux/audio/video_devices.h"
#include "tests/linux_audio/backend_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace linux_audio_test {
namespace {

using namespace platform;
using test_support::ChildProcess;

struct SeenProcess {
    std::int32_t pid = 0;
    bool runningInput = false;
    std::string applicationId;
    bool hasApplicationId = false;
};

std::vector<SeenProcess> lookAtProcesses()
{
    const AudioObjectPropertyAddress list{kAudioHardwarePropertyProcessObjectList, kAudioObjectPropertyScopeGlobal, 0};
    std::uint32_t size = 0;
    if (AudioObjectGetPropertyDataSize(kAudioObjectSystemObject, &list, 0, nullptr, &size) != 0) {
        return {};
    }
    std::vector<AudioObjectID> ids(size / 4);
    if (AudioObjectGetPropertyData(kAudioObjectSystemObject, &list, 0, nullptr, &size, ids.data()) != 0) {
        return {};
    }
    std::vector<SeenProcess> seen;
    for (std::size_t i = 0; i < size / 4; ++i) {
        SeenProcess process;
        const AudioObjectPropertyAddress running{kAudioProcessPropertyIsRunningInput, kAudioObjectPropertyScopeGlobal, 0};
        const AudioObjectPropertyAddress pid{kAudioProcessPropertyPID, kAudioObjectPropertyScopeGlobal, 0};
        std::uint32_t flag = 0;
        std::uint32_t flagSize = 4;
        std::uint32_t pidSize = 4;
        EXPECT_EQ(AudioObjectGetPropertyData(ids[i], &running, 0, nullptr, &flagSize, &flag), 0);
        EXPECT_EQ(AudioObjectGetPropertyData(ids[i], &pid, 0, nullptr, &pidSize, &process.pid), 0);
        process.runningInput = flag != 0;
        OSStatus status = 0;
        process.applicationId = readString(ids[i], kAudioProcessPropertyBundleID, &status);
        process.hasApplicationId = status == 0;
        seen.push_back(process);
    }
    return seen;
}

std::optional<SeenProcess> find(const std::vector<SeenProcess>& processes, std::int32_t pid)
{
    for (const auto& process : processes) {
        if (process.pid == pid) {
            return process;
        }
    }
    return std::nullopt;
}

TEST_F(BackendTest, ProcessesWithStreamsAreListedWithTheirUseOfInputs)
{
    const auto env = server().environment();
    ChildProcess microphone(findProgram("parec"), {"parec", "--device=talvenor_microphone", "/dev/null"}, env);
    ChildProcess monitor(findProgram("parec"), {"parec", "--device=talvenor_speakers.monitor", "/dev/null"}, env);
    DirectCapture capture("talvenor_speakers");
    ASSERT_EQ(capture.start(), 0);

    std::vector<SeenProcess> processes;
    ASSERT_TRUE(eventually([&] {
        processes = lookAtProcesses();
        return find(processes, microphone.pid()) && find(processes, monitor.pid());
    }));
    const auto recorder = *find(processes, microphone.pid());
    EXPECT_TRUE(recorder.runningInput);
    EXPECT_TRUE(recorder.hasApplicationId);
    EXPECT_EQ(recorder.applicationId, "pacat") << "the executable's name stands in for a missing application id";
    EXPECT_FALSE(find(processes, monitor.pid())->runningInput) << "a sink's monitor is no input";
    const auto self = find(processes, ::getpid());
    ASSERT_TRUE(self);
    EXPECT_FALSE(self->runningInput);
    EXPECT_EQ(self->applicationId, "com.corvanet.talvenor.audio");

    microphone.kill(SIGTERM);
    microphone.wait(std::chrono::seconds(5));
    EXPECT_TRUE(eventually([&] { return !find(lookAtProcesses(), microphone.pid()); }));
}

TEST_F(BackendTest, PropertiesOfAProcessNotSeenInTheLastLookFail)
{
    lookAtProcesses();
    const AudioObjectPropertyAddress running{kAudioProcessPropertyIsRunningInput, kAudioObjectPropertyScopeGlobal, 0};
    std::uint32_t flag = 0;
    std::uint32_t size = 4;
    EXPECT_NE(AudioObjectGetPropertyData(54321, &running, 0, nullptr, &size, &flag), 0);
}

TEST(VideoDevices, ANodeCountsAsHeldWhileAnotherProcessHasItOpen)
{
    test_support::TempFolder folder;
    const std::string path = folder / "video-node";
    ::close(::open(path.c_str(), O_CREAT | O_WRONLY, 0600));
    // This process holding it does not count: the scan skips itself.
    const int own = ::open(path.c_str(), O_RDONLY);
    EXPECT_FALSE(video::heldOpenByAnyone(path));
    ::close(own);

    ChildProcess holder("/bin/sh", {"sh", "-c", "exec 3<'" + path + "'; echo ready; exec sleep 30"}, {}, true);
    ASSERT_EQ(holder.readLine(std::chrono::seconds(5)), "ready");
    EXPECT_TRUE(eventually([&] { return video::heldOpenByAnyone(path); }));
    holder.kill(SIGKILL);
    holder.wait(std::chrono::seconds(5));
    EXPECT_FALSE(video::heldOpenByAnyone(path));
}

TEST(VideoDevices, CameraListIsReadableWhateverTheMachineHas)
{
    const AudioObjectPropertyAddress devices{kCMIOHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal, 0};
    std::uint32_t size = 0;
    ASSERT_EQ(CMIOObjectGetPropertyDataSize(kCMIOObjectSystemObject, &devices, 0, nullptr, &size), 0);
    std::vector<CMIOObjectID> ids(size / 4);
    std::uint32_t used = 0;
    ASSERT_EQ(CMIOObjectGetPropertyData(kCMIOObjectSystemObject, &devices, 0, nullptr, size, &used, ids.data()), 0);
    EXPECT_EQ(used, size);
    EXPECT_EQ(ids.size(), video::captureNodes().size());
}

}  // namespace
}  // namespace linux_audio_test
