// The shipped helper against a private sound server: what a host receives
// while sound plays, while the default sink changes, when the server dies and
// when the host hangs up.

#include <pulse/def.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>

#include "tests/linux_audio/backend_fixture.h"
#include "tests/linux_audio/signals.h"
#include "tests/support/child_process.h"
#include "tests/support/host_socket.h"

namespace linux_audio_test {
namespace {

using namespace std::chrono_literals;
using test_support::ChildProcess;
using test_support::HostSocket;

constexpr double OUTPUT_RATE = 24000;

// Everything a host received so far.
struct Reception {
    std::vector<std::int16_t> samples;
    std::vector<nlohmann::json> statuses;
    int pcmFrames = 0;
    int misshapenFrames = 0;  // PCM frames whose payload is not 4 800 bytes
};

class CaptureTest : public BackendTest {
protected:
    // Starts the helper on the host's socket and waits for its connection.
    std::unique_ptr<ChildProcess> launch(const std::map<std::string, std::string>& environment)
    {
        auto helper = std::make_unique<ChildProcess>(
            TALVENOR_HELPER, std::vector<std::string>{"talvenor-helper", hostSide.path()}, environment);
        EXPECT_TRUE(hostSide.accept(10s));
        return helper;
    }
    std::unique_ptr<ChildProcess> launch() { return launch(server().environment()); }

    // Reads frames until done() holds; false when the stream ended or went
    // quiet first.
    bool receiveUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left <= 0ms) {
                return false;
            }
            const auto frame = hostSide.readFrame(left);
            if (!frame) {
                return false;
            }
            if (frame->kind == 0) {
                ++receivedBytes.pcmFrames;
                receivedBytes.misshapenFrames += frame->length != 4800 || frame->payload.size() != 4800;
                const auto samples = frame->samples();
                receivedBytes.samples.insert(receivedBytes.samples.end(), samples.begin(), samples.end());
            } else {
                receivedBytes.statuses.push_back(frame->message());
            }
        }
        return true;
    }
    bool receivePcmFrames(int count)
    {
        const int target = receivedBytes.pcmFrames + count;
        return receiveUntil([&] { return receivedBytes.pcmFrames >= target; });
    }
    bool receiveListeningOn(const std::string& device)
    {
        return receiveUntil([&] {
            return !receivedBytes.statuses.empty() && receivedBytes.statuses.back()["type"] == "listening" &&
                   receivedBytes.statuses.back()["device"] == device;
        });
    }
    // Plays the signal in the background while the capture runs, and reads
    // until it is over and half a second of silence has followed.
    bool captureWhilePlaying(const std::string& sink, const Signal& signal)
    {
        signal.save(scratchFolder / "signal.raw");
        const std::size_t before = receivedBytes.samples.size();
        ChildProcess player(
            findProgram("paplay"),
            {"paplay", "--raw", "--format=float32le", "--rate=" + std::to_string(signal.rate),
             "--channels=" + std::to_string(signal.channels), "--device=" + sink, scratchFolder / "signal.raw"},
            server().environment());
        const std::size_t played = signal.samples.size() / signal.channels;
        const auto enoughAfterSound = [&] {
            std::size_t lastSound = receivedBytes.samples.size();
            while (lastSound > before && receivedBytes.samples[lastSound - 1] == 0) {
                --lastSound;
            }
            const bool heardSound = lastSound > before;
            return heardSound && receivedBytes.samples.size() - before > played * OUTPUT_RATE / signal.rate &&
                   receivedBytes.samples.size() - lastSound > OUTPUT_RATE / 2;
        };
        const bool done = receiveUntil(enoughAfterSound, 30s);
        const auto status = player.wait(10s);
        return done && status && status->exited && status->code == 0;
    }
    std::vector<std::int16_t> samplesSince(std::size_t index) const
    {
        return {receivedBytes.samples.begin() + std::ptrdiff_t(index), receivedBytes.samples.end()};
    }
    std::string descriptionOf(const std::string& sink)
    {
        for (const auto& entry : server().pactlJson({"list", "sinks"})) {
            if (entry["name"] == sink) {
                return entry["description"];
            }
        }
        return "";
    }

    HostSocket hostSide;
    Reception receivedBytes;
    test_support::TempFolder scratchFolder;
};

struct SinkFormat {
    unsigned rate;
    unsigned channels;
};

class CaptureFormats : public CaptureTest, public ::testing::WithParamInterface<SinkFormat> {
protected:
    // The format's sink, made the default before the helper starts.
    std::string useSink()
    {
        const auto [rate, channels] = GetParam();
        std::string sink = rate == 48000 && channels == 2   ? "talvenor_speakers"
                           : rate == 44100 && channels == 1 ? "talvenor_headset"
                                                            : loadSink(rate, channels);
        setDefaultSink(sink);
        return sink;
    }
    Signal signal() const { return Signal{GetParam().rate, GetParam().channels, {}}; }
};

TEST_P(CaptureFormats, ToneArrivesAt24kHzMonoWithItsFrequencyAndLevel)
{
    const std::string sink = useSink();
    const auto helper = launch();
    ASSERT_TRUE(receivePcmFrames(2));
    ASSERT_EQ(receivedBytes.statuses.size(), 1u);
    const nlohmann::json& listening = receivedBytes.statuses[0];
    EXPECT_EQ(listening["type"], "listening");
    EXPECT_EQ(listening["device"], descriptionOf(sink));
    EXPECT_EQ(listening["inputRate"], double(GetParam().rate));
    EXPECT_EQ(listening["channels"], GetParam().channels);

    const double amplitude = 0.5;
    const std::size_t start = receivedBytes.samples.size();
    ASSERT_TRUE(captureWhilePlaying(sink, signal().silence(0.3).sine(1000, amplitude, 1.0).silence(0.3)));
    const auto tone = soundingPart(samplesSince(start));
    ASSERT_GT(tone.size(), 20000u);
    // Leave out the edges, where the tone starts and stops.
    const std::vector<std::int16_t> middle(tone.begin() + 2400, tone.end() - 2400);
    EXPECT_NEAR(frequencyOf(middle, OUTPUT_RATE), 1000.0, 1.0);
    EXPECT_NEAR(decibels(rmsOf(middle) / (amplitude * 32767 / std::sqrt(2.0))), 0.0, 1.0);
    EXPECT_EQ(receivedBytes.misshapenFrames, 0);
}

// When the sink misses cycles while the burst plays (its player late on a
// busy machine), it plays silence in the middle and the burst comes back
// longer by exactly that silence: the helper heard what was played. The
// length of that one run of silence, or 0 when the burst differs from the
// value in any other way (a sample either side of the run may be partial).
std::size_t silencePlayedWithin(const std::vector<std::int16_t>& burst, std::int16_t value, std::size_t length)
{
    const auto first = std::find(burst.begin(), burst.end(), 0);
    if (first == burst.begin() || first == burst.end()) return 0;
    const auto last = std::find_if(first, burst.end(), [](std::int16_t sample) { return sample != 0; });
    const auto run = static_cast<std::size_t>(last - first);
    for (auto sample = burst.begin() + 1; sample < burst.end() - 1; ++sample) {
        const bool partOfTheRun = sample >= first - 1 && sample <= last;
        if (!partOfTheRun && *sample != value) return 0;
    }
    return burst.size() - run >= length - 2 && burst.size() - run <= length + 2 ? run : 0;
}

TEST_P(CaptureFormats, ConstantBurstComesOutBitExactWithEverySample)
{
    // PipeWire's graph runs at 48 kHz: a 44.1 kHz sink is resampled on its
    // way in and out, and its monitor no longer holds the values played.
    if (server().kind() == ServerKind::PipeWire && GetParam().rate != 48000) {
        GTEST_SKIP() << "PipeWire resamples a 44.1 kHz sink through its 48 kHz graph";
    }
    const std::string sink = useSink();
    const auto helper = launch();
    ASSERT_TRUE(receivePcmFrames(2));

    // Left 0.5 and right -0.1 average to 0.2, as does a mono 0.2: 6553.
    const std::vector<float> values =
        GetParam().channels == 2 ? std::vector<float>{0.5f, -0.1f} : std::vector<float>{0.2f};
    std::vector<std::int16_t> burst;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        const std::size_t start = receivedBytes.samples.size();
        ASSERT_TRUE(captureWhilePlaying(sink, signal().silence(0.3).constant(values, 3.0).silence(0.3)));
        burst = soundingPart(samplesSince(start));
        const std::size_t silence = silencePlayedWithin(burst, 6553, 72000);
        if (silence == 0) break;
        std::cout << "the sink played " << silence << " samples of silence within the burst (attempt " << attempt
                  << ")\n";
    }
    // Three seconds are 72 000 samples; an edge that falls inside an output
    // period may add one partial sample.
    EXPECT_NEAR(double(burst.size()), 72000.0, 1.0);
    ASSERT_GT(burst.size(), 2u);
    const auto exact = [](std::int16_t sample) { return sample == 6553; };
    const auto firstInexact = std::find_if_not(burst.begin() + 1, burst.end() - 1, exact);
    EXPECT_EQ(std::count_if(burst.begin() + 1, burst.end() - 1, std::not_fn(exact)), 0)
        << "the first at " << (firstInexact - burst.begin()) << " is " << *firstInexact;
    EXPECT_EQ(receivedBytes.misshapenFrames, 0);
}

INSTANTIATE_TEST_SUITE_P(Sinks, CaptureFormats,
                         ::testing::Values(SinkFormat{48000, 2}, SinkFormat{44100, 2}, SinkFormat{48000, 1},
                                           SinkFormat{44100, 1}),
                         [](const auto& info) {
                             return std::to_string(info.param.rate) + "Hz" + std::to_string(info.param.channels) + "ch";
                         });

TEST_F(CaptureTest, NewDefaultSinkIsFollowedAndLeavesOneStream)
{
    const auto helper = launch();
    ASSERT_TRUE(receiveListeningOn("Talvenor Speakers"));

    setDefaultSink("talvenor_headset");
    ASSERT_TRUE(receiveListeningOn("Talvenor Headset"));
    const std::size_t start = receivedBytes.samples.size();
    ASSERT_TRUE(
        captureWhilePlaying("talvenor_headset", Signal{44100, 1, {}}.silence(0.3).sine(1000, 0.5, 0.5).silence(0.2)));
    EXPECT_GT(soundingPart(samplesSince(start)).size(), 10000u);
    auto streams = captureStreams();
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(sourceName(streams[0]["source"]), "talvenor_headset.monitor");

    // Ten quick switches end on the headset again.
    for (int i = 0; i < 10; ++i) {
        requestDefaultSink(i % 2 == 0 ? "talvenor_speakers" : "talvenor_headset");
    }
    const auto settledOnHeadset = [&] {
        const auto now = captureStreams();
        return now.size() == 1 && sourceName(now[0]["source"]) == "talvenor_headset.monitor";
    };
    ASSERT_TRUE(eventually(settledOnHeadset));
    ASSERT_TRUE(receivePcmFrames(5));
    EXPECT_TRUE(settledOnHeadset());
    EXPECT_EQ(receivedBytes.statuses.back()["device"], "Talvenor Headset");
    EXPECT_FALSE(helper->wait(0ms)) << "the helper ended while switching";
}

// An output that comes and goes, as a USB headset does: each time it
// becomes the default the capture follows it, and when it is unplugged while
// recorded the capture goes back to the speakers. PipeWire names a
// placeholder default for a moment after the removal, and the removal both
// fails the stream and changes the default; neither may end the capture or
// announce a device twice.
TEST_F(CaptureTest, AnOutputPluggedInAndOutTwentyTimesIsFollowedAndAnnouncedOnceEachTime)
{
    const auto helper = launch();
    ASSERT_TRUE(receiveListeningOn("Talvenor Speakers"));
    const auto announced = [&] {
        std::vector<std::string> lines;
        for (const auto& status : receivedBytes.statuses) {
            lines.push_back(status.dump());
        }
        return lines;
    };
    for (int cycle = 0; cycle < 20; ++cycle) {
        const std::string headset = loadSink(48000, 2);
        setDefaultSink(headset);
        ASSERT_TRUE(receiveListeningOn(headset + "-description"))
            << "cycle " << cycle << ": " << ::testing::PrintToString(announced());
        ASSERT_TRUE(receivePcmFrames(1)) << "cycle " << cycle;
        server().pactl({"unload-module", loadedModules().back()});
        ASSERT_TRUE(receiveListeningOn("Talvenor Speakers"))
            << "cycle " << cycle << ": " << ::testing::PrintToString(announced());
    }
    // Time for a late second announcement or failure to arrive.
    ASSERT_TRUE(receivePcmFrames(10));
    std::vector<std::string> devices;
    for (const auto& status : receivedBytes.statuses) {
        devices.push_back(status.value("type", "") + " " + status.value("device", ""));
    }
    std::vector<std::string> expected{"listening Talvenor Speakers"};
    for (int cycle = 0; cycle < 20; ++cycle) {
        expected.push_back("listening talvenor_test_48000_2-description");
        expected.push_back("listening Talvenor Speakers");
    }
    EXPECT_EQ(devices, expected);
    const auto streams = captureStreams();
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(sourceName(streams[0]["source"]), "talvenor_speakers.monitor");
    EXPECT_FALSE(helper->wait(0ms)) << "the helper ended";
}

// Only the sound-server client thread carries the audio thread's name; the
// process keeps its own, so tools that look for it by name find it.
TEST_F(CaptureTest, TheProcessKeepsItsNameAndOneThreadCarriesTheAudioName)
{
    const auto helper = launch();
    ASSERT_TRUE(receivePcmFrames(1));
    const auto found = test_support::run(findProgram("pgrep"), {"pgrep", "-x", "talvenor-helper"});
    EXPECT_NE(found.output.find(std::to_string(helper->pid()) + "\n"), std::string::npos)
        << "pgrep -x talvenor-helper printed: " << found.output;
    int audioThreads = 0;
    const std::filesystem::path tasks = "/proc/" + std::to_string(helper->pid()) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        audioThreads += name == "talvenor-audio-";
    }
    EXPECT_EQ(audioThreads, 1);
}

TEST_F(CaptureTest, ServerDeathIsReportedAndEndsTheHelperWithStatusOne)
{
    SoundServer own;
    ASSERT_TRUE(own.running()) << own.problem();
    const auto helper = launch(own.environment());
    ASSERT_TRUE(receivePcmFrames(1));

    own.kill();
    ASSERT_TRUE(receiveUntil([&] { return receivedBytes.statuses.back()["type"] == "failed"; }));
    EXPECT_EQ(receivedBytes.statuses.back()["stage"], "create-tap");
    // pipewire-pulse may still take the rebuild's connection while it dies,
    // and then ends it.
    const int expected =
        own.kind() == ServerKind::PipeWire && receivedBytes.statuses.back()["status"] == PA_ERR_CONNECTIONTERMINATED
            ? PA_ERR_CONNECTIONTERMINATED
            : PA_ERR_CONNECTIONREFUSED;
    EXPECT_EQ(receivedBytes.statuses.back()["status"], expected);
    EXPECT_TRUE(hostSide.waitForEof(10s));
    const auto status = helper->wait(10s);
    ASSERT_TRUE(status && status->exited);
    EXPECT_EQ(status->code, 1);
}

TEST_F(CaptureTest, NoServerAtLaunchFailsAtCreateTap)
{
    auto environment = server().environment();
    environment["PULSE_SERVER"] = "unix:" + scratchFolder / "nobody-listens";
    const auto helper = launch(environment);

    const auto frame = hostSide.readFrame(10s);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->kind, 1);
    const auto message = frame->message();
    EXPECT_EQ(message["type"], "failed");
    EXPECT_EQ(message["stage"], "create-tap");
    EXPECT_NE(message["status"], 0);
    EXPECT_TRUE(hostSide.waitForEof(10s));
    const auto status = helper->wait(10s);
    ASSERT_TRUE(status && status->exited);
    EXPECT_EQ(status->code, 1);
}

TEST_F(CaptureTest, ServerWithoutOutputsFailsAtCreateAggregate)
{
    SoundServer own;
    ASSERT_TRUE(own.running()) << own.problem();
    // pipewire-pulse keeps a dummy output while there is no other; without
    // that module there is none at all, and the default is a placeholder.
    if (own.kind() == ServerKind::PipeWire) {
        own.pactl({"unload-module", "module-always-sink"});
    }
    own.pactl({"unload-module", "module-null-sink"});
    // PipeWire removes the sinks a moment after it has answered.
    ASSERT_TRUE(eventually([&] { return own.pactlJson({"list", "sinks"}).empty(); }));
    const auto helper = launch(own.environment());

    const auto frame = hostSide.readFrame(10s);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->kind, 1);
    const auto message = frame->message();
    EXPECT_EQ(message["type"], "failed");
    EXPECT_EQ(message["stage"], "create-aggregate");
    EXPECT_EQ(message["status"], PA_ERR_NOENTITY);
    const auto status = helper->wait(10s);
    ASSERT_TRUE(status && status->exited);
    EXPECT_EQ(status->code, 1);
}

TEST_F(CaptureTest, HostHangingUpEndsTheHelperAtOnceAndLeavesNoStream)
{
    auto environment = server().environment();
    // Under ThreadSanitizer a process lingers a second at exit by default.
    const char* sanitizer = std::getenv("TSAN_OPTIONS");
    environment["TSAN_OPTIONS"] = std::string(sanitizer != nullptr ? sanitizer : "") + ":atexit_sleep_ms=0";
    const auto helper = launch(environment);
    ASSERT_TRUE(receivePcmFrames(2));
    ASSERT_EQ(captureStreams().size(), 1u);

    const auto closed = std::chrono::steady_clock::now();
    hostSide.closeConnection();
    const auto status = helper->wait(5s);
    const auto took = std::chrono::steady_clock::now() - closed;
    ASSERT_TRUE(status && status->exited);
    EXPECT_EQ(status->code, 0);
    // Ends at once rather than after some wait of its own; the bound leaves
    // room for a loaded machine and sanitizer builds (145 ms seen there).
    EXPECT_LE(took, 1s);
    EXPECT_TRUE(captureStreams().empty());
}

}  // namespace
}  // namespace linux_audio_test
