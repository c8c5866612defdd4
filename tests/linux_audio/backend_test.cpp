// The Linux audio operations against a real, private sound server.

#include <pulse/def.h>

#include <future>

#include "platform/util/dispatch.h"
#include "tests/linux_audio/backend_fixture.h"
#include "tests/linux_audio/signals.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace linux_audio_test {
namespace {

using namespace platform;
using namespace std::chrono_literals;

struct SinkFormat {
    unsigned rate;
    unsigned channels;
};

class SinkFormats : public BackendTest, public ::testing::WithParamInterface<SinkFormat> {
protected:
    // The two sinks of the private server, or one loaded for the format.
    std::string sinkFor(const SinkFormat& format)
    {
        if (format.rate == 48000 && format.channels == 2) {
            return "talvenor_speakers";
        }
        if (format.rate == 44100 && format.channels == 1) {
            return "talvenor_headset";
        }
        return loadSink(format.rate, format.channels);
    }
};

TEST_P(SinkFormats, DefaultSinkIsADeviceWithTheSinksIdentityAndFormat)
{
    const std::string sink = sinkFor(GetParam());
    setDefaultSink(sink);

    AudioObjectID device = 0;
    ASSERT_EQ(readDefaultDevice(device), 0);
    EXPECT_NE(device, 0u);
    EXPECT_EQ(readString(device, kAudioDevicePropertyDeviceUID), sink);
    std::string description;
    for (const auto& entry : server().pactlJson({"list", "sinks"})) {
        if (entry["name"] == sink) {
            description = entry["description"];
        }
    }
    EXPECT_EQ(readString(device, kAudioObjectPropertyName), description);

    CATapDescription tapDescription = CATapDescription::stereoGlobalTapButExcludeProcesses({});
    AudioObjectID tap = 0;
    ASSERT_EQ(AudioHardwareCreateProcessTap(tapDescription, &tap), 0);
    const AudioObjectPropertyAddress formatAddress{kAudioTapPropertyFormat, kAudioObjectPropertyScopeGlobal,
                                                   kAudioObjectPropertyElementMain};
    AudioStreamBasicDescription format{};
    std::uint32_t size = sizeof(format);
    ASSERT_EQ(AudioObjectGetPropertyData(tap, &formatAddress, 0, nullptr, &size, &format), 0);
    EXPECT_EQ(size, 40u);
    EXPECT_EQ(format.mSampleRate, double(GetParam().rate));
    EXPECT_EQ(format.mChannelsPerFrame, GetParam().channels);
    EXPECT_EQ(format.mBitsPerChannel, 32u);
    EXPECT_EQ(format.mBytesPerFrame, 4 * GetParam().channels);
    EXPECT_EQ(format.mFormatFlags & kAudioFormatFlagIsNonInterleaved, 0u);
    EXPECT_EQ(AudioHardwareDestroyProcessTap(tap), 0);

    // The identifier belongs to the sink's name for the life of the process.
    setDefaultSink(sink == "talvenor_speakers" ? "talvenor_headset" : "talvenor_speakers");
    AudioObjectID other = 0;
    ASSERT_EQ(readDefaultDevice(other), 0);
    EXPECT_NE(other, device);
    setDefaultSink(sink);
    AudioObjectID again = 0;
    ASSERT_EQ(readDefaultDevice(again), 0);
    EXPECT_EQ(again, device);
}

INSTANTIATE_TEST_SUITE_P(Rates, SinkFormats,
                         ::testing::Values(SinkFormat{48000, 2}, SinkFormat{44100, 2}, SinkFormat{48000, 1},
                                           SinkFormat{44100, 1}),
                         [](const auto& info) {
                             return std::to_string(info.param.rate) + "Hz" + std::to_string(info.param.channels) + "ch";
                         });

// Plays a signal into a sink with paplay and waits for it to finish. The
// server drops the first few milliseconds of a new playback stream (it
// rewinds the sink to mix it in at once), so signals begin with silence.
void play(const SoundServer& server, const std::string& sink, const Signal& signal)
{
    test_support::TempFolder folder;
    signal.save(folder / "signal.raw");
    const auto result =
        test_support::run(findProgram("paplay"),
                          {"paplay", "--raw", "--format=float32le", "--rate=" + std::to_string(signal.rate),
                           "--channels=" + std::to_string(signal.channels), "--device=" + sink, folder / "signal.raw"},
                          server.environment());
    ASSERT_TRUE(result.status.exited && result.status.code == 0) << "paplay failed";
}

TEST_F(BackendTest, BlockGetsEveryFrameInOneInterleavedBufferPerReadOnTheClientThread)
{
    DirectCapture capture("talvenor_speakers");
    ASSERT_EQ(capture.built(), 0);
    ASSERT_EQ(capture.start(), 0);
    Signal signal{48000, 2, {}};
    play(server(), "talvenor_speakers", signal.silence(0.2).constant({0.25f, -0.75f}, 0.5).silence(0.2));
    const auto log = capture.log();
    ASSERT_TRUE(eventually([&] {
        platform::util::MutexLock guard(log->lock);
        return std::count(log->samples.begin(), log->samples.end(), -0.75f) >= 24000;
    }));
    capture.stop();

    platform::util::MutexLock guard(log->lock);

    double expectedTime = log->sampleTimes.front();
    for (std::size_t call = 0; call < log->threads.size(); ++call) {
        EXPECT_NE(log->threads[call], std::this_thread::get_id());
        EXPECT_EQ(log->threads[call], log->threads.front());
        EXPECT_EQ(log->bufferCounts[call], 1u);
        ASSERT_EQ(log->byteSizes[call] % 8, 0u) << "a read split a stereo frame";
        EXPECT_EQ(log->sampleTimes[call], expectedTime) << "sample time jumped at read " << call;
        expectedTime += log->byteSizes[call] / 8;
    }
    // Channel order and values arrive untouched: 32-bit float end to end.
    std::size_t pairs = 0;
    for (std::size_t i = 0; i + 1 < log->samples.size(); i += 2) {
        if (log->samples[i] != 0 || log->samples[i + 1] != 0) {
            EXPECT_EQ(log->samples[i], 0.25f);
            EXPECT_EQ(log->samples[i + 1], -0.75f);
            ++pairs;
        }
    }
    EXPECT_EQ(pairs, 24000u);
}

TEST_F(BackendTest, RunningStreamIsNamedUnmovableAndGoneOnceStopped)
{
    DirectCapture capture("talvenor_speakers");
    ASSERT_EQ(capture.built(), 0);
    ASSERT_EQ(capture.start(), 0);

    const auto streams = captureStreams();
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0]["properties"].value("application.id", ""), "com.corvanet.talvenor.audio");
    EXPECT_EQ(sourceName(streams[0]["source"]), "talvenor_speakers.monitor");
    // A stream that could move might end up recording a microphone.
    EXPECT_THROW(
        server().pactl({"move-source-output", std::to_string(int(streams[0]["index"])), "talvenor_microphone"}),
        std::runtime_error);

    ASSERT_TRUE(eventually([&] { return capture.log()->calls > 5; }));
    EXPECT_EQ(AudioDeviceStop(capture.device(), capture.proc()), 0);
    const int callsAtStop = capture.log()->calls;
    EXPECT_TRUE(captureStreams().empty());
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(capture.log()->calls, callsAtStop) << "the block ran after stop returned";
}

// The capture asks the server for one frame's worth of audio at a time, with
// the latency set to it: a shorter fragment wakes the server and the helper
// more often than frames need, and no latency at all lets audio wait in the
// server for as long as the sink's players allow. pipewire-pulse shows the
// fragment among the stream's properties; PulseAudio shows the latency it
// gave the monitor, which nothing else records here.
TEST_F(BackendTest, StreamAsksForOneFrameOfAudioAtATime)
{
    struct Case {
        std::string sink;
        unsigned fragmentBytes;  // 100 ms of 32-bit float at the sink's rate and channels
    };
    for (const Case& sinkCase : {Case{"talvenor_speakers", 4800 * 2 * 4}, Case{"talvenor_headset", 4410 * 1 * 4}}) {
        SCOPED_TRACE(sinkCase.sink);
        DirectCapture capture(sinkCase.sink);
        ASSERT_EQ(capture.built(), 0);
        ASSERT_EQ(capture.start(), 0);
        const auto streams = captureStreams();
        ASSERT_EQ(streams.size(), 1u);
        const auto& properties = streams[0]["properties"];
        if (properties.contains("pulse.attr.fragsize")) {
            EXPECT_EQ(properties["pulse.attr.fragsize"], std::to_string(sinkCase.fragmentBytes));
        } else {
            nlohmann::json monitor;
            for (const auto& source : server().pactlJson({"list", "sources"})) {
                if (source["name"] == sinkCase.sink + ".monitor") monitor = source;
            }
            ASSERT_TRUE(monitor.is_object());
            EXPECT_EQ(monitor["latency"]["configured"], 100000.0);
        }
        capture.stop();
    }
}

TEST_F(BackendTest, StartAfterStopRecordsAgain)
{
    DirectCapture capture("talvenor_headset");
    ASSERT_EQ(capture.built(), 0);
    ASSERT_EQ(capture.start(), 0);
    ASSERT_EQ(AudioDeviceStop(capture.device(), capture.proc()), 0);
    const int callsAtStop = capture.log()->calls;
    ASSERT_EQ(capture.start(), 0);
    EXPECT_TRUE(eventually([&] { return capture.log()->calls > callsAtStop + 5; }));
    EXPECT_EQ(captureStreams().size(), 1u);
}

// Counts listener calls and remembers the thread they ran on. Listeners stay
// registered for the life of the process, so the state is shared, not owned
// by the test.
struct ListenerLog {
    std::atomic<int> calls{0};
    platform::util::Mutex lock;
    std::thread::id thread GUARDED_BY(lock);
};

std::shared_ptr<ListenerLog> listenOnQueue(platform::util::Queue& queue)
{
    auto log = std::make_shared<ListenerLog>();
    const AudioObjectPropertyAddress address{kAudioHardwarePropertyDefaultOutputDevice, kAudioObjectPropertyScopeGlobal,
                                             kAudioObjectPropertyElementMain};
    const OSStatus status = AudioObjectAddPropertyListenerBlock(
        kAudioObjectSystemObject, &address, &queue,
        [log](std::uint32_t count, const AudioObjectPropertyAddress* changed) {
            EXPECT_EQ(count, 1u);
            EXPECT_EQ(changed->mSelector, kAudioHardwarePropertyDefaultOutputDevice);
            platform::util::MutexLock guard(log->lock);
            log->thread = std::this_thread::get_id();
            ++log->calls;
        });
    EXPECT_EQ(status, 0);
    return log;
}

// Listeners cannot be removed, so the queue they run on lives as long as the
// process.
platform::util::Queue& listenerQueue()
{
    static auto* const queue = new platform::util::SerialQueue("listener");
    return *queue;
}

std::thread::id threadOf(platform::util::Queue& queue)
{
    std::thread::id id;
    queue.sync([&] { id = std::this_thread::get_id(); });
    return id;
}

TEST_F(BackendTest, ListenerRunsOnItsQueueForEachChangeOfTheDefaultSink)
{
    const auto log = listenOnQueue(listenerQueue());
    setDefaultSink("talvenor_headset");
    ASSERT_TRUE(eventually([&] { return log->calls == 1; }));
    setDefaultSink("talvenor_speakers");
    ASSERT_TRUE(eventually([&] { return log->calls == 2; }));
    platform::util::MutexLock guard(log->lock);
    EXPECT_EQ(log->thread, threadOf(listenerQueue()));
}

TEST_F(BackendTest, ListenerHearsWhenTheRecordedSinkVanishes)
{
    const std::string sink = loadSink(48000, 1);
    DirectCapture capture(sink);
    ASSERT_EQ(capture.built(), 0);
    ASSERT_EQ(capture.start(), 0);
    const auto log = listenOnQueue(listenerQueue());
    // The default sink stays the same: only the stream's failure speaks.
    server().pactl({"unload-module", loadedModules().back()});
    EXPECT_TRUE(eventually([&] { return log->calls >= 1; }));
    capture.stop();
}

// What a rebuild built while the default sink moved under it.
struct RaceBuild {
    std::atomic<int> calls{0};
    std::atomic<bool> built{false};  // the fields below are set once this is
    AudioObjectID tap = 0;
    AudioObjectID device = 0;
    AudioDeviceIOProcID proc = nullptr;
    double tapRate = 0;
    std::string deviceUID;
};

// A rebuild reads the tap's format, then the default device; when the
// default sink changes between the two reads, the last read has seen the new
// sink, but the format is the old one's. The capture must be told to rebuild
// again, and meanwhile its stream records the sink whose format it carries.
TEST_F(BackendTest, DefaultSinkChangingWithinARebuildIsToldAgain)
{
    setDefaultSink("talvenor_speakers");
    auto race = std::make_shared<RaceBuild>();
    const AudioObjectPropertyAddress address{kAudioHardwarePropertyDefaultOutputDevice, kAudioObjectPropertyScopeGlobal,
                                             kAudioObjectPropertyElementMain};
    // Listeners stay for the life of the process: only the first call builds.
    ASSERT_EQ(
        AudioObjectAddPropertyListenerBlock(
            kAudioObjectSystemObject, &address, &listenerQueue(),
            [race](std::uint32_t, const AudioObjectPropertyAddress*) {
                if (++race->calls != 1) return;
                CATapDescription description = CATapDescription::stereoGlobalTapButExcludeProcesses({});
                description.setUUID(makeUUID());
                ASSERT_EQ(AudioHardwareCreateProcessTap(description, &race->tap), 0);
                const AudioObjectPropertyAddress formatAddress{kAudioTapPropertyFormat, kAudioObjectPropertyScopeGlobal,
                                                               kAudioObjectPropertyElementMain};
                AudioStreamBasicDescription format{};
                std::uint32_t size = sizeof format;
                ASSERT_EQ(AudioObjectGetPropertyData(race->tap, &formatAddress, 0, nullptr, &size, &format), 0);
                race->tapRate = format.mSampleRate;

                processServer().pactl({"set-default-sink", "talvenor_speakers"});
                ASSERT_TRUE(eventually([&] {
                    AudioObjectID device = 0;
                    return readDefaultDevice(device) == 0 &&
                           (race->deviceUID = readString(device, kAudioDevicePropertyDeviceUID)) == "talvenor_speakers";
                }));

                const Message aggregate = {
                    {kAudioAggregateDeviceNameKey, "Talvenor Audio"},
                    {kAudioAggregateDeviceMainSubDeviceKey, race->deviceUID},
                    {kAudioAggregateDeviceIsPrivateKey, true},
                    {kAudioAggregateDeviceTapListKey, Message::array({{{kAudioSubTapUIDKey, description.UUID()}}})}};
                ASSERT_EQ(AudioHardwareCreateAggregateDevice(aggregate, &race->device), 0);
                ASSERT_EQ(AudioDeviceCreateIOProcIDWithBlock(
                              &race->proc, race->device, nullptr,
                              [](const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*, AudioBufferList*,
                                 const AudioTimeStamp*) {}),
                          0);
                ASSERT_EQ(AudioDeviceStart(race->device, race->proc), 0);
                race->built = true;
            }),
        0);

    // The listener moves the default back at once, so waiting to see the
    // headset named could wait for ever.
    requestDefaultSink("talvenor_headset");
    ASSERT_TRUE(eventually([&] { return race->built.load(); }));
    EXPECT_EQ(race->tapRate, 44100.0) << "the format came from the headset";
    EXPECT_TRUE(eventually([&] { return race->calls == 2; })) << "the rebuild was not told again";
    const auto streams = captureStreams();
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(sourceName(streams[0]["source"]), "talvenor_headset.monitor");

    EXPECT_EQ(AudioDeviceStop(race->device, race->proc), 0);
    EXPECT_EQ(AudioDeviceDestroyIOProcID(race->device, race->proc), 0);
    EXPECT_EQ(AudioHardwareDestroyAggregateDevice(race->device), 0);
    EXPECT_EQ(AudioHardwareDestroyProcessTap(race->tap), 0);
}

TEST_F(BackendTest, LostServerIsHeardAndTheNextTapReportsIt)
{
    DirectCapture capture("talvenor_speakers");
    ASSERT_EQ(capture.built(), 0);
    ASSERT_EQ(capture.start(), 0);
    const auto log = listenOnQueue(listenerQueue());

    server().kill();
    EXPECT_TRUE(eventually([&] { return log->calls >= 1; }));
    CATapDescription description = CATapDescription::stereoGlobalTapButExcludeProcesses({});
    AudioObjectID tap = 0;
    EXPECT_EQ(AudioHardwareCreateProcessTap(description, &tap), PA_ERR_CONNECTIONREFUSED);
    capture.stop();

    // A server that is back is used again.
    ASSERT_TRUE(server().start());
    EXPECT_EQ(AudioHardwareCreateProcessTap(description, &tap), 0);
    EXPECT_EQ(AudioHardwareDestroyProcessTap(tap), 0);
}

TEST_F(BackendTest, EveryFailureHasANonZeroStatus)
{
    const AudioObjectPropertyAddress uid{kAudioDevicePropertyDeviceUID, kAudioObjectPropertyScopeGlobal, 0};
    const AudioObjectPropertyAddress format{kAudioTapPropertyFormat, kAudioObjectPropertyScopeGlobal, 0};
    const AudioObjectPropertyAddress unknown{fourCC("zzzz"), kAudioObjectPropertyScopeGlobal, 0};
    CATapDescription description = CATapDescription::stereoGlobalTapButExcludeProcesses({});
    AudioObjectID tap = 0;
    ASSERT_EQ(AudioHardwareCreateProcessTap(description, &tap), 0);
    const auto aggregateOn = [&](const std::string& sink, const std::string& tapUUID, bool isPrivate = true) {
        AudioObjectID device = 0;
        return AudioHardwareCreateAggregateDevice(
            {{kAudioAggregateDeviceNameKey, "Talvenor Audio"},
             {kAudioAggregateDeviceMainSubDeviceKey, sink},
             {kAudioAggregateDeviceIsPrivateKey, isPrivate},
             {kAudioAggregateDeviceTapListKey, Message::array({{{kAudioSubTapUIDKey, tapUUID}}})}},
            &device);
    };
    // What a monitor stream cannot be: a mix without some processes, a tap
    // that silences what it taps, a device other applications see.
    const auto tapWith = [](std::vector<AudioObjectID> excluded, int muteBehavior) {
        CATapDescription other = CATapDescription::stereoGlobalTapButExcludeProcesses(std::move(excluded));
        other.setMuteBehavior(muteBehavior);
        AudioObjectID id = 0;
        return AudioHardwareCreateProcessTap(other, &id);
    };
    EXPECT_EQ(tapWith({kAudioObjectSystemObject + 1}, 0), PA_ERR_NOTSUPPORTED) << "a tap excluding a process";
    EXPECT_EQ(tapWith({}, 1), PA_ERR_NOTSUPPORTED) << "a muting tap";
    EXPECT_EQ(aggregateOn("talvenor_speakers", description.UUID(), false), PA_ERR_NOTSUPPORTED) << "a public device";

    const std::vector<std::pair<std::string, std::function<OSStatus()>>> failures = {
        {"aggregate on a sink that does not exist", [&] { return aggregateOn("no_such_sink", description.UUID()); }},
        {"aggregate without a main sink", [&] { return aggregateOn("", description.UUID()); }},
        {"aggregate on an unknown tap", [&] { return aggregateOn("talvenor_speakers", makeUUID()); }},
        {"start of an unknown device", [] { return AudioDeviceStart(12345, nullptr); }},
        {"stop of an unknown device", [] { return AudioDeviceStop(12345, nullptr); }},
        {"IO proc on a device that is not an aggregate",
         [] {
             AudioDeviceIOProcID proc = nullptr;
             return AudioDeviceCreateIOProcIDWithBlock(&proc, 12345, nullptr, [](auto...) {});
         }},
        {"format of something that is not a tap",
         [&] {
             AudioStreamBasicDescription value{};
             std::uint32_t size = sizeof(value);
             return AudioObjectGetPropertyData(kAudioObjectSystemObject, &format, 0, nullptr, &size, &value);
         }},
        {"format into a record that is too small",
         [&] {
             AudioStreamBasicDescription value{};
             std::uint32_t size = 8;
             return AudioObjectGetPropertyData(tap, &format, 0, nullptr, &size, &value);
         }},
        {"unknown selector",
         [&] {
             std::uint32_t value = 0;
             std::uint32_t size = sizeof(value);
             return AudioObjectGetPropertyData(kAudioObjectSystemObject, &unknown, 0, nullptr, &size, &value);
         }},
        {"destroying an unknown tap", [] { return AudioHardwareDestroyProcessTap(12345); }},
        {"listener on another property",
         [&] {
             return AudioObjectAddPropertyListenerBlock(kAudioObjectSystemObject, &uid, &platform::util::mainQueue(),
                                                        [](auto...) {});
         }},
    };
    for (const auto& [what, operation] : failures) {
        EXPECT_NE(operation(), 0) << what;
    }
    OSStatus status = 0;
    readString(12345, kAudioDevicePropertyDeviceUID, &status);
    EXPECT_NE(status, 0) << "UID of an unknown object";
    EXPECT_EQ(aggregateOn("no_such_sink", description.UUID()), PA_ERR_NOENTITY);
    EXPECT_EQ(AudioHardwareDestroyProcessTap(tap), 0);
}

}  // namespace
}  // namespace linux_audio_test
