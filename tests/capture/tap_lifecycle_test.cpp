// SystemAudioTap's start and stop against the simulated platform, with the
// link on a real socket.

#include <gtest/gtest.h>

#include <set>

#include "capture/capture_constants.h"
#include "capture/system_audio_tap.h"
#include "platform/sim/sim_control.h"
#include "tests/support/helper_link.h"
#include "tests/support/host_socket.h"

using platform::AudioBuffer;
using platform::AudioBufferList;
using test_support::HostSocket;
using Calls = std::vector<std::string>;

namespace {

constexpr const char* READ_FORMAT = "AudioObjectGetPropertyData:tfmt";

class TapLifecycle : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::sim::reset();
        link = test_support::connectAsTheHelperDoes(host.path());
        ASSERT_TRUE(link);
        ASSERT_TRUE(host.accept());
        tap = std::make_shared<SystemAudioTap>(link);
    }
    void TearDown() override
    {
        tap->stop();
        platform::sim::reset();
    }

    // The calls made by the next stop.
    Calls callsOfStop()
    {
        platform::sim::clearCalls();
        tap->stop();
        return platform::sim::calls();
    }

    HostSocket host;
    std::shared_ptr<Link> link;
    std::shared_ptr<SystemAudioTap> tap;
};

TEST_F(TapLifecycle, StopOnAnIdleTapCallsNothing)
{
    EXPECT_EQ(callsOfStop(), Calls{});
    ASSERT_FALSE(tap->start());
    EXPECT_EQ(callsOfStop(), (Calls{"AudioDeviceStop", "AudioDeviceDestroyIOProcID",
                                    "AudioHardwareDestroyAggregateDevice", "AudioHardwareDestroyProcessTap"}));
    EXPECT_EQ(callsOfStop(), Calls{}) << "a second stop calls nothing";
    EXPECT_EQ(platform::sim::liveObjects(), 0u);
}

struct StageCase {
    const char* operation;
    std::int32_t status;
    const char* stage;
    Calls stopCalls;  // what the following stop must release
};

class FailingStage : public TapLifecycle, public ::testing::WithParamInterface<StageCase> {};

TEST_P(FailingStage, ReportsTheStageAndLeavesTheRestToStop)
{
    const auto& c = GetParam();
    platform::sim::failCall(c.operation, c.status);
    auto error = tap->start();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->stage, c.stage);
    EXPECT_EQ(error->status, c.status);
    EXPECT_EQ(callsOfStop(), c.stopCalls);
    EXPECT_EQ(platform::sim::liveObjects(), 0u);
    EXPECT_TRUE(tap->resampler().pending().empty());
    link->waitForQueued();
    EXPECT_FALSE(host.readFrame(std::chrono::milliseconds(20))) << "no listening Message";
}

INSTANTIATE_TEST_SUITE_P(
    Stages, FailingStage,
    ::testing::Values(StageCase{"AudioHardwareCreateProcessTap", 560947818, "create-tap", {}},
                      StageCase{READ_FORMAT, -50, "tap-format", {"AudioHardwareDestroyProcessTap"}},
                      StageCase{"AudioHardwareCreateAggregateDevice",
                                1852797029,
                                "create-aggregate",
                                {"AudioHardwareDestroyProcessTap"}},
                      StageCase{"AudioDeviceCreateIOProcIDWithBlock",
                                2003329396,
                                "io-proc",
                                {"AudioHardwareDestroyAggregateDevice", "AudioHardwareDestroyProcessTap"}},
                      StageCase{"AudioDeviceStart",
                                -10851,
                                "start",
                                {"AudioDeviceStop", "AudioDeviceDestroyIOProcID", "AudioHardwareDestroyAggregateDevice",
                                 "AudioHardwareDestroyProcessTap"}}),
    [](const auto& info) {
        std::string name = info.param.stage;
        name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
        return name;
    });

TEST_F(TapLifecycle, IOProcWithoutIdentifierFailsWithStatusZero)
{
    platform::sim::ioProcWithoutID();
    auto error = tap->start();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->stage, "io-proc");
    EXPECT_EQ(error->status, 0);
    EXPECT_EQ(callsOfStop(), (Calls{"AudioHardwareDestroyAggregateDevice", "AudioHardwareDestroyProcessTap"}))
        << "the device is left for stop, and no IO proc";
}

TEST_F(TapLifecycle, FailureAfterTheFormatKeepsTheRatio)
{
    platform::sim::addDevice({60, "sim-44k", "Sim 44k", 44100, 2, false});
    platform::sim::setDefaultOutputDevice(60);
    platform::sim::failCall("AudioHardwareCreateAggregateDevice", 1);
    ASSERT_TRUE(tap->start());
    EXPECT_EQ(tap->resampler().ratio(), 44100.0 / 24000.0);
    EXPECT_EQ(callsOfStop(), Calls{"AudioHardwareDestroyProcessTap"}) << "only the tap was made";
}

TEST_F(TapLifecycle, StartDescribesTheCaptureAndSaysWhereItListens)
{
    ASSERT_FALSE(tap->start());
    auto taps = platform::sim::tapDescriptions();
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps[0].muteBehavior(), 0);
    EXPECT_TRUE(taps[0].excludedProcesses().empty());
    EXPECT_EQ(taps[0].UUID().size(), 36u);

    EXPECT_EQ(platform::sim::aggregateDescriptions().at(0),
              Message({{"name", "Talvenor Audio"},
                       {"master", "sim-speakers"},
                       {"private", true},
                       {"taps", Message::array({{{"uid", taps[0].UUID()}}})}}));

    auto listening = host.readFrame();
    ASSERT_TRUE(listening);
    EXPECT_EQ(listening->kind, 1);
    EXPECT_EQ(listening->text().find("\": "), std::string::npos) << "compact JSON";
    EXPECT_EQ(listening->text().find(", "), std::string::npos) << "compact JSON";
    EXPECT_EQ(listening->message(),
              Message::parse(R"({"type":"listening","device":"Sim Speakers","inputRate":48000,"channels":2})"));
    EXPECT_EQ(tap->resampler().ratio(), 2.0);
}

TEST_F(TapLifecycle, EveryStartUsesAFreshTap)
{
    ASSERT_FALSE(tap->start());
    tap->stop();
    ASSERT_FALSE(tap->start());
    std::set<std::string> uuids;
    for (const auto& description : platform::sim::tapDescriptions()) uuids.insert(description.UUID());
    EXPECT_EQ(uuids.size(), 2u);
    const auto aggregates = platform::sim::aggregateDescriptions();
    ASSERT_EQ(aggregates.size(), 2u);
    EXPECT_EQ(aggregates[1]["taps"][0]["uid"], platform::sim::tapDescriptions()[1].UUID())
        << "the new device wraps the new tap";
}

TEST_F(TapLifecycle, UnreadableDeviceNameStillListens)
{
    platform::sim::failCall("AudioObjectGetPropertyData:lnam", -1, 0);
    ASSERT_FALSE(tap->start());
    auto listening = host.readFrame();
    ASSERT_TRUE(listening);
    EXPECT_EQ(listening->message()["device"], "");
}

TEST_F(TapLifecycle, UnreadableDefaultDeviceFailsAtTheAggregate)
{
    platform::sim::failCall("AudioObjectGetPropertyData:dOut", -1, 0);
    auto error = tap->start();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->stage, "create-aggregate");
    EXPECT_EQ(platform::sim::aggregateDescriptions().at(0)["master"], "");
}

TEST_F(TapLifecycle, IOCallbackUsesTheTapsLayout)
{
    platform::sim::addDevice({61, "sim-planar", "Sim Planar", 24000, 2, true});
    platform::sim::setDefaultOutputDevice(61);
    ASSERT_FALSE(tap->start());
    ASSERT_TRUE(host.readFrame());  // listening
    std::vector<float> left(FRAME_SAMPLES, 0.5f), right(FRAME_SAMPLES, -0.1f);
    AudioBuffer buffers[2] = {{1, FRAME_SAMPLES * 4, left.data()}, {1, FRAME_SAMPLES * 4, right.data()}};
    ASSERT_TRUE(platform::sim::deliver(AudioBufferList{2, buffers}));
    auto frame = host.readFrame();
    ASSERT_TRUE(frame);
    for (auto sample : frame->samples()) ASSERT_EQ(sample, 6553);
}

TEST_F(TapLifecycle, StopDiscardsAPartFrameAndTheNextCaptureStartsAfresh)
{
    ASSERT_FALSE(tap->start());
    ASSERT_TRUE(host.readFrame());
    // 48 kHz stereo: 3 000 input frames make 1 500 samples, short of a frame.
    std::vector<float> loud(6000, 0.9f);
    AudioBuffer buffer{2, 24000, loud.data()};
    ASSERT_TRUE(platform::sim::deliver(AudioBufferList{1, &buffer}));
    tap->stop();
    EXPECT_TRUE(tap->resampler().pending().empty());

    ASSERT_FALSE(tap->start());
    ASSERT_TRUE(host.readFrame());
    std::vector<float> quiet(9600, 0.1f);
    AudioBuffer quietBuffer{2, 38400, quiet.data()};
    ASSERT_TRUE(platform::sim::deliver(AudioBufferList{1, &quietBuffer}));
    auto frame = host.readFrame();
    ASSERT_TRUE(frame);
    for (auto sample : frame->samples()) ASSERT_EQ(sample, 3277);
    link->waitForQueued();
    EXPECT_FALSE(host.readFrame(std::chrono::milliseconds(20)));
}

}  // namespace
