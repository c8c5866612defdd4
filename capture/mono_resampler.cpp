#include "capture/mono_resampler.h"

#include <algorithm>
#include <cmath>
#include <utility>

using platform::AudioBuffer;
using platform::AudioBufferList;

namespace {

// Input slower than 1 Hz (or a rate that is zero, negative, infinite or not
// a number) cannot be resampled: the box loop would never place a whole
// input period. Such a capture delivers no PCM.
bool usableRatio(double ratio) { return ratio >= 1.0 / SAMPLE_RATE && std::isfinite(ratio); }

constexpr double COMPLETION_TOLERANCE = 1e-8;

// Whole ratios up to this (192 kHz is 8) take the shorter path.
constexpr double MAX_WHOLE_RATIO = 16;

// Rounds to the nearest integer, halves away from zero, for |v| <= 32768.
// Same result as std::round, without a library call per sample.
// Free of branches: the fraction of an audio sample is as good as random, and
// a mispredicted branch per sample would cost more than the whole conversion.
std::int16_t roundHalfAway(double v)
{
    auto whole = static_cast<std::int32_t>(v);  // toward zero, exact in this range
    const double fraction = v - whole;          // exact too
    whole += static_cast<std::int32_t>(fraction >= 0.5);
    whole -= static_cast<std::int32_t>(fraction <= -0.5);
    return static_cast<std::int16_t>(whole);
}

// Clamps to [-1, 1] (not a number becomes 1) and scales to 16 bits, negative
// values by 32768 and the others by 32767; without branches, as above.
double scaledTo16Bits(double v)
{
    v = v < 1.0 ? v : 1.0;  // a NaN fails the test and becomes 1
    v = v > -1.0 ? v : -1.0;
    // Exactly 32768 for negative values (and -0, which rounds to 0 either
    // way), 32767 otherwise: the sign bit chooses, not a comparison.
    return v * (32767.5 - 0.5 * std::copysign(1.0, v));
}

float planarAverage(const AudioBufferList& list, std::int64_t index)
{
    float total = 0;
    for (std::uint32_t b = 0; b < list.mNumberBuffers; ++b) {
        const AudioBuffer& buffer = list.mBuffers[b];
        // A buffer without data, or too short to hold this frame, adds silence.
        if (buffer.mData && index < static_cast<std::int64_t>(buffer.mDataByteSize / 4)) {
            total += static_cast<const float*>(buffer.mData)[index];
        }
    }
    return total / static_cast<float>(list.mNumberBuffers);
}

// The mean of one interleaved input frame's channels, summed in channel
// order in single precision. Inlined, so a channel count known at compile
// time unrolls.
[[gnu::always_inline]] inline float interleavedMean(const float* frame, std::int64_t channels)
{
    float total = 0;
    for (std::int64_t c = 0; c < channels; ++c) total += frame[c];
    return total / static_cast<float>(channels);
}

// `count` output samples at a whole ratio, each the sum of `perSample`
// consecutive mono inputs (each the mean of `channels` interleaved floats)
// divided by the ratio. Channels and PerSample fix the two counts at compile
// time for the common stereo 48 kHz input (0: taken from the arguments),
// which lets the compiler unroll and vectorise the loop.
template <std::int64_t Channels, std::int64_t PerSample>
void wholeSamples(const float* in, std::int64_t channels, std::int64_t perSample, double ratio, std::int16_t* out,
                  std::int64_t count)
{
    const std::int64_t ch = Channels != 0 ? Channels : channels;
    const std::int64_t per = PerSample != 0 ? PerSample : perSample;
    for (std::int64_t j = 0; j < count; ++j, in += per * ch) {
        double total = 0;
        for (std::int64_t k = 0; k < per; ++k) total += static_cast<double>(interleavedMean(in + k * ch, ch));
        out[j] = roundHalfAway(scaledTo16Bits(total / ratio));
    }
}

}  // namespace

MonoResampler::MonoResampler(FrameReady frameReady) : frameReady(std::move(frameReady)) {}

// Places one input period x into output samples, splitting it where an
// output sample ends; each completed sample goes into the frame. Inlined into
// the per-sample loops, like emit: a call per sample costs more than the
// arithmetic itself.
[[gnu::always_inline]] inline void MonoResampler::accumulate(double x, Box& cycle)
{
    double unplaced = 1;
    do {
        const double room = cycle.ratio - cycle.weight;
        const double portion = room < unplaced ? room : unplaced;
        cycle.sum += x * portion;
        cycle.weight += portion;
        if (cycle.ratio - COMPLETION_TOLERANCE <= cycle.weight) {
            emit(cycle.sum);
            cycle.weight = 0;
            cycle.sum = 0;
        }
        unplaced -= portion;
    } while (unplaced > COMPLETION_TOLERANCE);  // a rest this small is dropped
}

[[gnu::always_inline]] inline void MonoResampler::emit(double completedSum)
{
    // Divided by the ratio, not by the weight.
    frame[static_cast<std::size_t>(filled)] = roundHalfAway(scaledTo16Bits(completedSum / box.ratio));
    if (++filled == FRAME_SAMPLES) frameComplete();
}

void MonoResampler::take(const AudioBufferList* list, std::int64_t channels, bool planar)
{
    if (!usableRatio(box.ratio) || list->mNumberBuffers == 0) return;
    const AudioBuffer& first = list->mBuffers[0];
    if (!first.mData) return;
    std::int64_t frames = first.mDataByteSize / 4;
    if (!planar) {
        // Zero channels would make every average 0/0: such a cycle yields nothing.
        if (channels < 1) return;
        frames /= channels;
    }
    Box cycle = box;
    if (planar) {
        for (std::int64_t i = 0; i < frames; ++i) accumulate(planarAverage(*list, i), cycle);
    } else if (wholeRatio(cycle)) {
        takeWhole(static_cast<const float*>(first.mData), channels, frames, cycle);
    } else {
        const auto* samples = static_cast<const float*>(first.mData);
        for (std::int64_t i = 0; i < frames; ++i, samples += channels) {
            accumulate(interleavedMean(samples, channels), cycle);
        }
    }
    box.weight = cycle.weight;
    box.sum = cycle.sum;
}

// A whole ratio (48 kHz input is 2) with no part of an input period in the
// sample under construction: every input period then lands whole in one
// output sample.
bool MonoResampler::wholeRatio(const Box& cycle)
{
    return cycle.ratio <= MAX_WHOLE_RATIO && cycle.ratio == std::floor(cycle.ratio) && cycle.weight >= 0 &&
           cycle.weight < cycle.ratio && cycle.weight == std::floor(cycle.weight);
}

// The box loop at a whole ratio: each input adds itself (times a portion of
// exactly 1) to the sample under construction, and a sample is complete
// after `ratio` inputs. The same additions in the same order, so the same
// bits, without working out portions and room per input.
void MonoResampler::takeWhole(const float* samples, std::int64_t channels, std::int64_t frames, Box& cycle)
{
    const auto perSample = static_cast<std::int64_t>(cycle.ratio);
    const auto mono = [&](std::int64_t i) {
        return static_cast<double>(interleavedMean(samples + i * channels, channels));
    };
    std::int64_t i = 0;
    // First the sample a previous cycle left partly built.
    for (; i < frames && cycle.weight != 0; ++i) {
        cycle.sum += mono(i);
        if (++cycle.weight == cycle.ratio) {
            emit(cycle.sum);
            cycle.weight = 0;
            cycle.sum = 0;
        }
    }
    // Then whole samples, written straight into the frame up to its end.
    while (i + perSample <= frames) {
        const std::int64_t count = std::min((frames - i) / perSample, FRAME_SAMPLES - filled);
        const float* in = samples + i * channels;
        std::int16_t* out = frame.data() + filled;
        if (channels == 2 && perSample == 2) {
            wholeSamples<2, 2>(in, channels, perSample, cycle.ratio, out, count);
        } else {
            wholeSamples<0, 0>(in, channels, perSample, cycle.ratio, out, count);
        }
        i += count * perSample;
        filled += count;
        if (filled == FRAME_SAMPLES) frameComplete();
    }
    // The rest opens a sample the next cycle completes.
    for (; i < frames; ++i) {
        cycle.sum += mono(i);
        ++cycle.weight;
    }
}

// Once per FRAME_SAMPLES samples.
void MonoResampler::frameComplete()
{
    frameReady(frame);
    filled = 0;
}

void MonoResampler::reset()
{
    box.weight = 0;
    box.sum = 0;
    filled = 0;
}
