// The downmix and box resampler of SystemAudioTap: 32-bit float input of any
// rate and channel count becomes 24 kHz mono 16-bit samples, sent to the host
// in frames of FRAME_SAMPLES samples.

#include <algorithm>
#include <cmath>

#include "capture/capture_constants.h"
#include "capture/system_audio_tap.h"
#include "link/frame.h"

using platform::AudioBuffer;
using platform::AudioBufferList;

namespace {

// Input slower than 1 Hz (or a rate that is zero, negative, infinite or not
// a number) cannot be resampled: the box loop would never place a whole
// input period. Such a capture delivers no PCM.
bool usableRatio(double ratio) { return ratio >= 1.0 / SAMPLE_RATE && std::isfinite(ratio); }

constexpr double COMPLETION_TOLERANCE = 1e-8;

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

}  // namespace

void SystemAudioTap::take(const AudioBufferList* list, std::int64_t channels, bool planar)
{
    if (!usableRatio(ratio) || list->mNumberBuffers == 0) return;
    const AudioBuffer& first = list->mBuffers[0];
    if (!first.mData) return;
    std::int64_t frames = first.mDataByteSize / 4;
    if (planar) {
        for (std::int64_t i = 0; i < frames; ++i) accumulate(planarAverage(*list, i));
        return;
    }
    // Zero channels would make every average 0/0: such a cycle yields nothing.
    if (channels < 1) return;
    frames /= channels;
    const auto* samples = static_cast<const float*>(first.mData);
    const auto divisor = static_cast<float>(channels);
    for (std::int64_t i = 0; i < frames; ++i, samples += channels) {
        float total = 0;
        for (std::int64_t c = 0; c < channels; ++c) total += samples[c];
        accumulate(total / divisor);
    }
}

void SystemAudioTap::accumulate(double x)
{
    // x stands for one input period; place it into output samples, splitting
    // it where an output sample ends.
    double unplaced = 1;
    do {
        const double room = ratio - weight;
        const double portion = room < unplaced ? room : unplaced;
        sum += x * portion;
        weight += portion;
        if (ratio - COMPLETION_TOLERANCE <= weight) emit();
        unplaced -= portion;
    } while (unplaced > COMPLETION_TOLERANCE);
}

void SystemAudioTap::emit()
{
    double v = sum / ratio;
    v = v < 1 ? std::max(v, -1.0) : 1.0;  // not a number becomes 1
    v *= v < 0 ? 32768.0 : 32767.0;
    frame[static_cast<std::size_t>(filled)] = static_cast<std::int16_t>(std::round(v));
    weight = 0;
    sum = 0;
    if (++filled < FRAME_SAMPLES) return;
    std::vector<std::uint8_t> payload(static_cast<std::size_t>(FRAME_SAMPLES) * 2);
    for (std::size_t k = 0; k < frame.size(); ++k) {
        const auto sample = static_cast<std::uint16_t>(frame[k]);
        payload[2 * k] = static_cast<std::uint8_t>(sample);
        payload[2 * k + 1] = static_cast<std::uint8_t>(sample >> 8);
    }
    link->send(KIND_PCM, std::move(payload));
    filled = 0;
}
