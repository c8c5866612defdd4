// The process objects of the Linux backend, read property by property in
// this process against a private sound server.

#include <gtest/gtest.h>

#include <thread>

#include "platform/audio.h"
#include "tests/linux_audio/sound_server.h"
#include "tests/linux_watcher/launched_program.h"

using namespace std::chrono_literals;
using namespace platform;
using linux_audio_test::SoundServer;
using linux_watcher_test::LaunchedProgram;
using Strings = std::vector<std::string>;

namespace {

const std::string RECORDER = TALVENOR_TEST_RECORDER;

constexpr AudioObjectPropertyAddress address(std::uint32_t selector)
{
    return {selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
}

struct ProcessView {
    AudioObjectID id = 0;
    std::uint32_t runningInput = 0;
    std::int32_t pid = 0;
    OSStatus bundleStatus = 0;
    std::string bundle;
};

// One look as the watcher takes it: the size, then the list, then each
// process's properties.
OSStatus look(std::vector<ProcessView>& processes, std::uint32_t* sizeOut = nullptr)
{
    const auto list = address(kAudioHardwarePropertyProcessObjectList);
    std::uint32_t size = 0;
    if (OSStatus status = AudioObjectGetPropertyDataSize(kAudioObjectSystemObject, &list, 0, nullptr, &size)) {
        return status;
    }
    if (sizeOut != nullptr) *sizeOut = size;
    std::vector<AudioObjectID> ids(size / 4 + 1, 0);  // room to spare: the read reports what it filled
    std::uint32_t used = size;
    if (OSStatus status = AudioObjectGetPropertyData(kAudioObjectSystemObject, &list, 0, nullptr, &used, ids.data())) {
        return status;
    }
    EXPECT_EQ(used, size) << "the list read agrees with the size query before it";
    processes.clear();
    for (std::size_t i = 0; i < used / 4; ++i) {
        ProcessView view;
        view.id = ids[i];
        std::uint32_t wordSize = 4;
        const auto running = address(kAudioProcessPropertyIsRunningInput);
        EXPECT_EQ(AudioObjectGetPropertyData(view.id, &running, 0, nullptr, &wordSize, &view.runningInput), 0);
        const auto pid = address(kAudioProcessPropertyPID);
        EXPECT_EQ(AudioObjectGetPropertyData(view.id, &pid, 0, nullptr, &wordSize, &view.pid), 0);
        const auto bundle = address(kAudioProcessPropertyBundleID);
        StringRef text = nullptr;
        std::uint32_t textSize = sizeof text;
        view.bundleStatus = AudioObjectGetPropertyData(view.id, &bundle, 0, nullptr, &textSize, &text);
        if (view.bundleStatus == 0 && text != nullptr) {
            view.bundle = StringText(text);
            StringRelease(text);
        }
        processes.push_back(view);
    }
    return 0;
}

const ProcessView* withPid(const std::vector<ProcessView>& processes, pid_t pid)
{
    for (const auto& view : processes) {
        if (view.pid == pid) return &view;
    }
    return nullptr;
}

class ProcessObjects : public ::testing::Test {
protected:
    void SetUp() override
    {
        TALVENOR_REQUIRE_SOUND_SERVER(soundServer);
        soundServer.useInThisProcess();
    }

    std::unique_ptr<LaunchedProgram> launch(const std::string& tool, Strings args, const std::string& properties)
    {
        auto environment = soundServer.environment();
        environment["PULSE_PROP"] = properties;
        const std::string program = tool == "recorder" ? RECORDER : linux_audio_test::findProgram(tool);
        return std::make_unique<LaunchedProgram>(0, program, args, environment);
    }

    void awaitStreams(std::size_t records, std::size_t playbacks)
    {
        ASSERT_TRUE(soundServer.waitForStreams(records, playbacks))
            << "the server never listed " << records << " record and " << playbacks << " playback streams";
    }

    SoundServer soundServer;
};

TEST_F(ProcessObjects, OnePerProcessWithAStreamAndTheSameFromLookToLook)
{
    auto recorder = launch("recorder", {"recorder", "talvenor_microphone", "3"}, "application.id=org.example.Three");
    auto player = launch("pacat", {"pacat", "--playback", "/dev/zero"}, "application.id=org.example.Player");
    auto anonymous = launch("parecord", {"parecord", "/dev/null"}, "application.process.binary=''");
    // A module's own streams belong to no client and are no process.
    soundServer.pactl({"load-module", "module-loopback", "source=talvenor_microphone", "sink=talvenor_headset"});
    awaitStreams(3 + 1 + 1, 1 + 1);

    std::vector<ProcessView> first;
    ASSERT_EQ(look(first), 0);
    ASSERT_EQ(first.size(), 3u);
    const ProcessView* three = withPid(first, recorder->pid());
    const ProcessView* playing = withPid(first, player->pid());
    const ProcessView* nameless = withPid(first, anonymous->pid());
    ASSERT_TRUE(three && playing && nameless);
    EXPECT_EQ(three->runningInput, 1u);
    EXPECT_EQ(three->bundle, "org.example.Three");
    EXPECT_EQ(playing->runningInput, 0u);
    EXPECT_EQ(playing->bundle, "org.example.Player");
    EXPECT_EQ(nameless->runningInput, 1u);
    EXPECT_NE(nameless->bundleStatus, 0) << "no application id at all";

    auto later = launch("parecord", {"parecord", "/dev/null"}, "application.id=org.example.Later");
    awaitStreams(3 + 1 + 1 + 1, 1 + 1);
    std::vector<ProcessView> second;
    ASSERT_EQ(look(second), 0);
    ASSERT_EQ(second.size(), 4u);
    for (const ProcessView& before : first) {
        const ProcessView* now = withPid(second, before.pid);
        ASSERT_TRUE(now);
        EXPECT_EQ(now->id, before.id) << "pid " << before.pid;
    }
    const ProcessView* added = withPid(second, later->pid());
    ASSERT_TRUE(added);
    for (const ProcessView& before : first) EXPECT_NE(added->id, before.id);

    // A process that is gone no longer answers.
    const AudioObjectID gone = playing->id;
    player->stop();
    awaitStreams(3 + 1 + 1 + 1, 1);
    std::vector<ProcessView> third;
    ASSERT_EQ(look(third), 0);
    EXPECT_EQ(third.size(), 3u);
    std::uint32_t running = 0, size = 4;
    const auto runningAddress = address(kAudioProcessPropertyIsRunningInput);
    EXPECT_NE(AudioObjectGetPropertyData(gone, &runningAddress, 0, nullptr, &size, &running), 0);
}

TEST_F(ProcessObjects, NoSoundServerToReachIsAnEmptyListNotAFailure)
{
    auto recorder = launch("parecord", {"parecord", "/dev/null"}, "application.id=org.example.Call");
    awaitStreams(1, 0);
    std::vector<ProcessView> processes;
    ASSERT_EQ(look(processes), 0);
    ASSERT_EQ(processes.size(), 1u);

    soundServer.kill();
    std::uint32_t size = 99;
    EXPECT_EQ(look(processes, &size), 0);
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(processes.empty());

    // The next look after the server is back reconnects.
    ASSERT_TRUE(soundServer.start());
    auto again = launch("parecord", {"parecord", "/dev/null"}, "application.id=org.example.Again");
    awaitStreams(1, 0);
    ASSERT_EQ(look(processes), 0);
    ASSERT_EQ(processes.size(), 1u);
    EXPECT_EQ(processes[0].bundle, "org.example.Again");
}

}  // namespace
