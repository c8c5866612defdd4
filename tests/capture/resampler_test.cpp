// The downmix and box resampler, sample by sample and frame by frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "capture/capture_constants.h"
#include "capture/mono_resampler.h"
#include "tests/capture/plain_resampler.h"

using platform::AudioBuffer;
using platform::AudioBufferList;
using test_support::plainResampler;

namespace {

constexpr float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();

class Resampler : public ::testing::Test {
protected:
    // Feeds mono values one input frame each, interleaved with one channel.
    std::vector<std::int16_t> feedMono(double ratio, std::vector<float> values)
    {
        resampler.setRatio(ratio);
        AudioBuffer buffer{1, static_cast<std::uint32_t>(values.size() * 4), values.data()};
        take(AudioBufferList{1, &buffer}, 1, false);
        return pending();
    }
    void take(const AudioBufferList& list, std::int64_t channels, bool planar)
    {
        resampler.take(&list, channels, planar);
    }
    std::vector<std::int16_t> pending() const { return {resampler.pending().begin(), resampler.pending().end()}; }

    // Every frame handed on, in order.
    std::vector<MonoResampler::Frame> frames;
    MonoResampler resampler{[this](const MonoResampler::Frame& frame) { frames.push_back(frame); }};
};

struct Case {
    const char* name;
    double ratio;
    std::vector<float> input;
    std::vector<std::int16_t> output;
};

class ResamplerCases : public Resampler, public ::testing::WithParamInterface<Case> {};

TEST_P(ResamplerCases, GivesExactSamples)
{
    EXPECT_EQ(feedMono(GetParam().ratio, GetParam().input), GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(
    Ratios, ResamplerCases,
    ::testing::Values(
        // One input per output: halves round away from zero, the clamp keeps
        // -1..1, negative values scale by 32768, and not-a-number gives 32767.
        // -1.5 / 32768 is a negative half; -0 stays 0.
        Case{"at24kHz",
             1.0,
             {0.5f, -0.5f, 1.0f, -1.0f, 2.0f, -3.0f, 0.3f, -0.3f, NOT_A_NUMBER, -1.5f / 32768, -0.0f},
             {16384, -16384, 32767, -32768, 32767, -32768, 9830, -9830, 32767, -2, 0}},
        Case{"at48kHz", 2.0, {0.1f, 0.3f, 0.5f, 0.7f}, {6553, 19660}},
        Case{"at16kHz", 16000.0 / 24000.0, {0.1f, 0.2f, 0.3f, 0.4f}, {3277, 4915, 6553, 9830, 11468, 13107}},
        Case{"at44100Hz", 1.8375, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, {4770, 10744, 16718}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Resampler, MatchesThePlainFormBitForBit)
{
    std::vector<float> input(1500);  // under one frame at every ratio below
    std::uint32_t seed = 12345;
    for (auto& value : input) {
        seed = seed * 1664525 + 1013904223;  // a fixed pseudo-random sequence
        value = static_cast<float>(seed >> 8) / float(1 << 24) * 2.6f - 1.3f;
    }
    input[77] = NOT_A_NUMBER;
    for (double ratio : {1.0, 2.0, 1.8375, 2.0 / 3.0, 44100.0 / 24000.0 * 1.01}) {
        EXPECT_EQ(feedMono(ratio, input), plainResampler(ratio, input)) << "ratio " << ratio;
        resampler.reset();
    }
}

// Whole ratios (48, 72, 96 kHz) take a shorter path than the others; fed in
// cycles that end inside an output sample and frames that end inside a
// cycle, every frame handed on must still be the plain form's.
TEST_F(Resampler, WholeRatiosMatchThePlainFormAcrossCyclesAndFrames)
{
    constexpr std::size_t CYCLE_FRAMES[] = {1, 7, 512, 333, 2, 4097, 960, 9600, 3};
    std::uint32_t seed = 777;
    for (double ratio : {1.0, 2.0, 3.0, 4.0}) {
        for (std::int64_t channels : {1, 2, 3}) {
            std::vector<float> input;
            std::vector<std::int16_t> received;
            resampler.setRatio(ratio);
            for (std::size_t frames : CYCLE_FRAMES) {
                std::vector<float> cycle(frames * static_cast<std::size_t>(channels));
                for (auto& value : cycle) {
                    seed = seed * 1664525 + 1013904223;
                    value = static_cast<float>(seed >> 8) / float(1 << 24) * 2.6f - 1.3f;
                }
                cycle[cycle.size() / 2] = NOT_A_NUMBER;
                input.insert(input.end(), cycle.begin(), cycle.end());
                AudioBuffer buffer{static_cast<std::uint32_t>(channels), static_cast<std::uint32_t>(cycle.size() * 4),
                                   cycle.data()};
                take(AudioBufferList{1, &buffer}, channels, false);
            }
            for (const auto& frame : frames) received.insert(received.end(), frame.begin(), frame.end());
            frames.clear();
            const auto part = pending();
            received.insert(received.end(), part.begin(), part.end());
            AudioBuffer whole{static_cast<std::uint32_t>(channels), static_cast<std::uint32_t>(input.size() * 4),
                              input.data()};
            const auto mono = test_support::plainDownmix(AudioBufferList{1, &whole}, channels, false);
            EXPECT_EQ(received, plainResampler(ratio, mono)) << "ratio " << ratio << ", " << channels << " channels";
            resampler.reset();
        }
    }
}

TEST_F(Resampler, CarriesAPartlyBuiltSampleAcrossCycles)
{
    feedMono(1.8375, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f});
    EXPECT_NEAR(resampler.weight(), 0.4875, 1e-12);
    // The rest of the straddling input opens the next sample: 0.4875 of 0.6.
    EXPECT_NEAR(resampler.sum(), 0.6f * 0.4875, 1e-9);
}

TEST_F(Resampler, ResetDropsThePartBuiltSampleAndFrameButKeepsTheRatio)
{
    feedMono(1.8375, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f});
    resampler.reset();
    EXPECT_TRUE(pending().empty());
    EXPECT_EQ(resampler.weight(), 0.0);
    EXPECT_EQ(resampler.sum(), 0.0);
    EXPECT_EQ(resampler.ratio(), 1.8375);
    std::vector<float> next = {0.7f, 0.8f, -0.2f, 0.9f};
    EXPECT_EQ(feedMono(1.8375, next), plainResampler(1.8375, next)) << "starts from an empty sample";
}

TEST_F(Resampler, InterleavedAndPlanarLayoutsAgree)
{
    for (double ratio : {1.0, 2.0, 1.8375, 2.0 / 3.0}) {
        std::vector<float> left, right, interleaved;
        for (int i = 0; i < 300; ++i) {
            left.push_back(std::sin(i * 0.05f) * 0.8f);
            right.push_back(std::cos(i * 0.11f) * 0.6f);
            interleaved.push_back(left.back());
            interleaved.push_back(right.back());
        }
        resampler.setRatio(ratio);
        AudioBuffer one{2, static_cast<std::uint32_t>(interleaved.size() * 4), interleaved.data()};
        take(AudioBufferList{1, &one}, 2, false);
        auto fromInterleaved = pending();
        resampler.reset();

        resampler.setRatio(ratio);
        AudioBuffer two[2] = {{1, 1200, left.data()}, {1, 1200, right.data()}};
        take(AudioBufferList{2, two}, 2, true);
        EXPECT_EQ(pending(), fromInterleaved) << "ratio " << ratio;
        EXPECT_FALSE(fromInterleaved.empty());
        resampler.reset();
    }
}

TEST_F(Resampler, CountsInterleavedFramesByChannels)
{
    // 48 kHz stereo: 4 096 bytes are 512 input frames and 256 output samples.
    resampler.setRatio(2.0);
    std::vector<float> stereo(1024, 0.25f);
    AudioBuffer buffer{2, 4096, stereo.data()};
    take(AudioBufferList{1, &buffer}, 2, false);
    EXPECT_EQ(resampler.pending().size(), 256u);

    // Three channels and 1 200 bytes: 100 frames, each the mean of three.
    resampler.reset();
    resampler.setRatio(1.0);
    std::vector<float> three;
    for (int i = 0; i < 100; ++i) three.insert(three.end(), {0.1f, 0.2f, 0.6f});
    AudioBuffer buffer3{3, 1200, three.data()};
    take(AudioBufferList{1, &buffer3}, 3, false);
    auto out = pending();
    ASSERT_EQ(out.size(), 100u);
    const float mean = (0.0f + 0.1f + 0.2f + 0.6f) / 3.0f;
    EXPECT_EQ(out[0], static_cast<std::int16_t>(std::round(double(mean) * 32767)));
}

TEST_F(Resampler, PlanarCountsBuffersWithoutDataAsSilence)
{
    resampler.setRatio(1.0);
    std::vector<float> left = {0.5f, -0.5f, 0.25f};
    AudioBuffer buffers[2] = {{1, 12, left.data()}, {1, 12, nullptr}};
    take(AudioBufferList{2, buffers}, 2, true);
    EXPECT_EQ(pending(), (std::vector<std::int16_t>{8192, -8192, 4096}));
}

TEST_F(Resampler, PlanarShortBufferIsReadOnlyAsFarAsItGoes)
{
    resampler.setRatio(1.0);
    std::vector<float> left = {0.5f, 0.5f, 0.5f, 0.5f};
    std::vector<float> right = {0.5f};  // one float where four are expected
    AudioBuffer buffers[2] = {{1, 16, left.data()}, {1, 4, right.data()}};
    take(AudioBufferList{2, buffers}, 2, true);
    EXPECT_EQ(pending(), (std::vector<std::int16_t>{16384, 8192, 8192, 8192}));
}

TEST_F(Resampler, IgnoresCyclesWithoutUsableInput)
{
    std::vector<float> data(16, 0.5f);
    AudioBuffer withData{1, 64, data.data()};
    AudioBuffer buffers[2] = {{1, 64, nullptr}, withData};
    resampler.setRatio(1.0);
    take(AudioBufferList{0, buffers}, 1, false);  // no buffers
    take(AudioBufferList{2, buffers}, 2, true);   // first buffer without data
    AudioBuffer tooShort{2, 7, data.data()};      // less than one stereo frame
    take(AudioBufferList{1, &tooShort}, 2, false);
    take(AudioBufferList{1, &withData}, 0, false);  // zero channels
    EXPECT_EQ(resampler.pending().size(), 0u);
    EXPECT_EQ(resampler.weight(), 0.0);
}

TEST_F(Resampler, UnusableRatesProduceNothingAndReturn)
{
    std::vector<float> data(480, 0.5f);
    AudioBuffer buffer{1, 1920, data.data()};
    for (double ratio : {0.0, -2.0, std::nan(""), double(INFINITY), 1e-300}) {
        resampler.setRatio(ratio);
        take(AudioBufferList{1, &buffer}, 1, false);
        EXPECT_EQ(resampler.pending().size(), 0u) << ratio;
    }
}

TEST_F(Resampler, HandsOnEachFullFrameOnce)
{
    std::vector<float> values(FRAME_SAMPLES - 1);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i % 200) / 200.0f - 0.5f;
    feedMono(1.0, values);
    EXPECT_TRUE(frames.empty()) << "the 2 399th sample hands on nothing";

    feedMono(1.0, {-1.0f});
    EXPECT_EQ(resampler.pending().size(), 0u);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0][0], -16384);
    EXPECT_EQ(frames[0][1], static_cast<std::int16_t>(std::round((1.0f / 200.0f - 0.5f) * 32768.0)));
    EXPECT_EQ(frames[0][2399], -32768);

    // The next frame starts at the first sample again.
    feedMono(1.0, {0.5f});
    EXPECT_EQ(pending(), std::vector<std::int16_t>{16384});
    EXPECT_EQ(frames.size(), 1u);
}

}  // namespace
