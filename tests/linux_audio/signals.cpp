#include "tests/linux_audio/signals.h"

#include <cmath>
#include <fstream>
#include <numbers>

namespace linux_audio_test {

namespace {
std::size_t framesIn(double seconds, unsigned rate) { return std::size_t(std::llround(seconds * rate)); }
}  // namespace

Signal& Signal::silence(double seconds)
{
    samples.resize(samples.size() + framesIn(seconds, rate) * channels, 0.0f);
    return *this;
}

Signal& Signal::sine(double frequency, double amplitude, double seconds)
{
    const std::size_t frames = framesIn(seconds, rate);
    for (std::size_t i = 0; i < frames; ++i) {
        const auto value = float(amplitude * std::sin(2 * std::numbers::pi * frequency * double(i) / rate));
        samples.insert(samples.end(), channels, value);
    }
    return *this;
}

Signal& Signal::constant(const std::vector<float>& values, double seconds)
{
    const std::size_t frames = framesIn(seconds, rate);
    for (std::size_t i = 0; i < frames; ++i) {
        samples.insert(samples.end(), values.begin(), values.end());
    }
    return *this;
}

void Signal::save(const std::string& path) const
{
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * sizeof(float)));
}

double frequencyOf(const std::vector<std::int16_t>& samples, double rate)
{
    double first = -1;
    double last = -1;
    int crossings = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            const double at = double(i - 1) + double(-samples[i - 1]) / double(samples[i] - samples[i - 1]);
            if (first < 0) {
                first = at;
            } else {
                ++crossings;
            }
            last = at;
        }
    }
    return crossings > 0 ? crossings * rate / (last - first) : 0.0;
}

double rmsOf(const std::vector<std::int16_t>& samples)
{
    double sum = 0;
    for (const std::int16_t sample : samples) {
        sum += double(sample) * double(sample);
    }
    return samples.empty() ? 0.0 : std::sqrt(sum / double(samples.size()));
}

double decibels(double ratio) { return 20 * std::log10(ratio); }

std::vector<std::int16_t> soundingPart(const std::vector<std::int16_t>& samples)
{
    std::size_t begin = 0;
    while (begin < samples.size() && samples[begin] == 0) {
        ++begin;
    }
    std::size_t end = samples.size();
    while (end > begin && samples[end - 1] == 0) {
        --end;
    }
    return {samples.begin() + std::ptrdiff_t(begin), samples.begin() + std::ptrdiff_t(end)};
}

}  // namespace linux_audio_test
