#pragma once
// Test signals played into a sink, and measurements of what came out.

#include <cstdint>
#include <string>
#include <vector>

namespace linux_audio_test {

// Interleaved 32-bit float audio.
struct Signal {
    unsigned rate = 48000;
    unsigned channels = 2;
    std::vector<float> samples;

    Signal& silence(double seconds);
    // The same sine on every channel.
    Signal& sine(double frequency, double amplitude, double seconds);
    // One constant value per channel.
    Signal& constant(const std::vector<float>& values, double seconds);
    void save(const std::string& path) const;  // raw float32le
};

// The frequency of a tone by its rising zero crossings, interpolated
// between samples.
double frequencyOf(const std::vector<std::int16_t>& samples, double rate);
double rmsOf(const std::vector<std::int16_t>& samples);
double decibels(double ratio);

// The stretch of samples from the first to the last non-zero one.
std::vector<std::int16_t> soundingPart(const std::vector<std::int16_t>& samples);

}  // namespace linux_audio_test
