// The capture's downmix and resampler over arbitrary IO cycles: a rate (from
// a table of real rates, any whole rate, or any double as the ratio), then
// cycles, each with its layout, channel count and a list of buffers of any
// byte size, some without data, holding the input's bytes as floats.
//
// The resampler's samples, the frames it handed on followed by the frame
// under construction, must equal the plain step-by-step downmix and
// resampler over the same cycles, bit for bit; an unusable rate gives none.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "capture/capture_constants.h"
#include "capture/mono_resampler.h"
#include "tests/capture/plain_resampler.h"

using platform::AudioBuffer;
using platform::AudioBufferList;

namespace {

void check(bool condition)
{
    if (!condition) std::abort();
}

// Reads the input front to back; past its end every read gives zeros.
class InputBytes {
public:
    InputBytes(const std::uint8_t* data, std::size_t size) : inputData(data), byteCount(size) {}
    bool empty() const { return readOffset >= byteCount; }
    template <typename T>
    T next()
    {
        T value{};
        const std::size_t count = std::min(sizeof value, byteCount - std::min(readOffset, byteCount));
        std::memcpy(&value, inputData + readOffset, count);
        readOffset += sizeof value;
        return value;
    }

private:
    const std::uint8_t* inputData;
    std::size_t byteCount;
    std::size_t readOffset = 0;
};

double ratioFrom(InputBytes& input)
{
    static constexpr double RATES[] = {8000,  11025, 16000,  22050,  24000,  32000, 44100, 48000,
                                       88200, 96000, 176400, 192000, 384000, 1,     23999, 24001};
    switch (input.next<std::uint8_t>() % 4) {
    case 0: return RATES[input.next<std::uint8_t>() % std::size(RATES)] / SAMPLE_RATE;
    case 1: return input.next<std::uint32_t>() / SAMPLE_RATE;
    case 2: return input.next<std::uint16_t>() / SAMPLE_RATE;
    default: return input.next<double>();
    }
}

// One IO cycle's buffers, their floats kept alive in `storage`.
struct Cycle {
    std::vector<AudioBuffer> buffers;
    std::int64_t channels;
    bool planar;
};

// Sixteen frames keep one run short.
constexpr std::size_t LARGEST_OUTPUT = 16 * FRAME_SAMPLES;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    InputBytes input(data, size);
    const double ratio = ratioFrom(input);
    std::deque<std::vector<float>> storage;
    std::vector<Cycle> cycles;
    while (!input.empty() && cycles.size() < 64) {
        const auto shape = input.next<std::uint8_t>();
        Cycle cycle{{}, static_cast<std::int64_t>(shape & 0x7) + (shape & 0x80 ? 0 : 1), (shape & 0x08) != 0};
        const std::size_t bufferCount = (shape >> 4) & 0x7;
        for (std::size_t b = 0; b < bufferCount; ++b) {
            const auto byteSize = input.next<std::uint16_t>() % 4096u;
            const bool withoutData = byteSize % 97 == 13;
            auto& floats = storage.emplace_back((byteSize + 3) / 4);
            for (auto& value : floats) value = input.next<float>();
            cycle.buffers.push_back(
                {static_cast<std::uint32_t>(cycle.channels), byteSize, withoutData ? nullptr : floats.data()});
        }
        cycles.push_back(std::move(cycle));
    }

    std::vector<float> mono;
    for (const auto& cycle : cycles) {
        const auto part = test_support::plainDownmix(
            AudioBufferList{static_cast<std::uint32_t>(cycle.buffers.size()), cycle.buffers.data()}, cycle.channels,
            cycle.planar);
        mono.insert(mono.end(), part.begin(), part.end());
    }
    const bool usable = ratio >= 1.0 / SAMPLE_RATE && std::isfinite(ratio);
    // Each input value makes at most 1/ratio + 1 samples.
    if (usable && double(mono.size()) * (1 / ratio + 1) > double(LARGEST_OUTPUT)) return -1;
    const std::vector<std::int16_t> expected =
        usable ? test_support::plainResampler(ratio, mono) : std::vector<std::int16_t>{};

    std::vector<std::int16_t> produced;
    MonoResampler resampler(
        [&](const MonoResampler::Frame& frame) { produced.insert(produced.end(), frame.begin(), frame.end()); });
    resampler.setRatio(ratio);
    for (const auto& cycle : cycles) {
        const AudioBufferList list{static_cast<std::uint32_t>(cycle.buffers.size()), cycle.buffers.data()};
        resampler.take(&list, cycle.channels, cycle.planar);
    }
    const auto frameSamples = static_cast<std::size_t>(FRAME_SAMPLES);
    check(produced.size() == expected.size() / frameSamples * frameSamples);  // whole frames only
    const auto pending = resampler.pending();
    produced.insert(produced.end(), pending.begin(), pending.end());
    check(produced == expected);
    return 0;
}
