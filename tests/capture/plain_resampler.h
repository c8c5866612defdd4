#pragma once
// The downmix and the resampler written out step by step in the plainest
// form, with the library's rounding: the reference the tap's loops must match
// bit for bit (in the resampler tests and the resampler fuzzer).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/audio.h"

namespace test_support {

// One input cycle as mono values: the mean of each frame's channels
// (interleaved: one buffer of frames of `channels` floats; planar: one
// buffer per channel, a buffer without data or too short adding silence).
// A cycle without buffers, without data in its first buffer or with fewer
// than one channel gives nothing.
inline std::vector<float> plainDownmix(const platform::AudioBufferList& list, std::int64_t channels, bool planar)
{
    std::vector<float> mono;
    if (list.mNumberBuffers == 0 || list.mBuffers[0].mData == nullptr) return mono;
    const std::int64_t firstFloats = list.mBuffers[0].mDataByteSize / 4;
    if (planar) {
        for (std::int64_t i = 0; i < firstFloats; ++i) {
            float total = 0;
            for (std::uint32_t b = 0; b < list.mNumberBuffers; ++b) {
                const auto& buffer = list.mBuffers[b];
                if (buffer.mData != nullptr && i < std::int64_t(buffer.mDataByteSize / 4)) {
                    total += static_cast<const float*>(buffer.mData)[i];
                }
            }
            mono.push_back(total / static_cast<float>(list.mNumberBuffers));
        }
        return mono;
    }
    if (channels < 1) return mono;
    const auto* samples = static_cast<const float*>(list.mBuffers[0].mData);
    for (std::int64_t frame = 0; frame < firstFloats / channels; ++frame) {
        float total = 0;
        for (std::int64_t c = 0; c < channels; ++c) total += samples[frame * channels + c];
        mono.push_back(total / static_cast<float>(channels));
    }
    return mono;
}

// The box resampler over mono values at one ratio (input rate / 24 kHz),
// from an empty output sample.
inline std::vector<std::int16_t> plainResampler(double ratio, const std::vector<float>& input)
{
    std::vector<std::int16_t> out;
    double weight = 0, sum = 0;
    for (float value : input) {
        const double x = value;
        double unplaced = 1;
        do {
            const double portion = ratio - weight < unplaced ? ratio - weight : unplaced;
            sum += x * portion;
            weight += portion;
            if (ratio - 1e-8 <= weight) {
                double v = sum / ratio;
                v = v < 1 ? std::max(v, -1.0) : 1.0;
                v *= v < 0 ? 32768.0 : 32767.0;
                out.push_back(static_cast<std::int16_t>(std::round(v)));
                weight = sum = 0;
            }
            unplaced -= portion;
        } while (unplaced > 1e-8);
    }
    return out;
}

}  // namespace test_support
