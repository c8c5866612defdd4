#pragma once
// The downmix and box resampler of the capture: IO cycles of 32-bit float
// input at any rate and channel count become 24 kHz mono 16-bit samples,
// collected into frames of FRAME_SAMPLES.
//
// Not thread-safe: one thread at a time may use it, and its owner orders the
// hand-overs (the tap's IO callback runs take; stop runs reset only once the
// callback can no longer run).

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "capture/capture_constants.h"
#include "platform/audio.h"

class MonoResampler {
public:
    using Frame = std::array<std::int16_t, static_cast<std::size_t>(FRAME_SAMPLES)>;
    // Receives each completed frame, on the thread that called take; the
    // frame is overwritten from its first sample once this returns.
    using FrameReady = std::function<void(const Frame& frame)>;

    explicit MonoResampler(FrameReady frameReady);

    // Input samples per output sample: the input rate divided by
    // SAMPLE_RATE. A ratio below 1 / SAMPLE_RATE, infinite or not a number
    // cannot be resampled, and take then produces nothing.
    void setRatio(double ratio) { box.ratio = ratio; }
    double ratio() const { return box.ratio; }

    // Downmixes and resamples one IO cycle. channels is the tap format's
    // channel count (interleaved layout only; planar layout has one buffer
    // per channel); planar is the format's non-interleaved flag.
    void take(const platform::AudioBufferList* list, std::int64_t channels, bool planar);

    // Drops the part-built output sample and frame; the ratio stays.
    void reset();

    // How much input, in input sample periods, the output sample under
    // construction holds, and the sum of that input weighted by its shares.
    double weight() const { return box.weight; }
    double sum() const { return box.sum; }
    // The samples of the frame under construction written so far.
    std::span<const std::int16_t> pending() const { return {frame.data(), static_cast<std::size_t>(filled)}; }

private:
    // The box one output sample is built in. take copies it into locals for
    // the cycle, so the compiler keeps it in registers, and stores it back.
    struct Box {
        double ratio = 1.0;
        double weight = 0.0;
        double sum = 0.0;
    };

    void accumulate(double x, Box& cycle);
    void emit(double completedSum);
    static bool wholeRatio(const Box& cycle);
    void takeWhole(const float* samples, std::int64_t channels, std::int64_t frames, Box& cycle);
    [[gnu::noinline]] void frameComplete();

    const FrameReady frameReady;
    Box box;
    Frame frame{};
    std::int64_t filled = 0;  // always below FRAME_SAMPLES between calls
};
