#include "tools/host/level_meter.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace host {

namespace {

constexpr double FLOOR_DECIBELS = -60;
constexpr int BAR_WIDTH = 30;

std::string bar(double decibels)
{
    const double filled = std::clamp((decibels - FLOOR_DECIBELS) / -FLOOR_DECIBELS, 0.0, 1.0);
    const int marks = int(std::lround(filled * BAR_WIDTH));
    return std::string(std::size_t(marks), '#') + std::string(std::size_t(BAR_WIDTH - marks), '.');
}

std::string decibelText(double decibels)
{
    char text[32];
    if (decibels < FLOOR_DECIBELS) {
        std::snprintf(text, sizeof text, "silence");
    } else {
        std::snprintf(text, sizeof text, "%6.1f dBFS", decibels);
    }
    return text;
}

}  // namespace

double peakDecibels(const std::uint8_t* samples, std::size_t bytes)
{
    int peak = 0;
    for (std::size_t i = 0; i + 1 < bytes; i += 2) {
        const auto value = std::int16_t(std::uint16_t(samples[i] | (samples[i + 1] << 8)));
        peak = std::max(peak, std::abs(int(value)));
    }
    return peak == 0 ? -INFINITY : 20 * std::log10(peak / 32768.0);
}

void LevelMeter::show(const std::uint8_t* samples, std::size_t bytes, double seconds)
{
    const double decibels = peakDecibels(samples, bytes);
    if (toTerminal) {
        std::fprintf(output, "\r%7.1f s  [%s]  %-12s", seconds, bar(decibels).c_str(), decibelText(decibels).c_str());
        std::fflush(output);
        lineOpen = true;
        return;
    }
    loudest = std::max(loudest, std::isinf(decibels) ? 0.0 : std::pow(10, decibels / 20));
    const long wholeSecond = long(seconds);
    if (wholeSecond != lastWholeSecond) {
        lastWholeSecond = wholeSecond;
        std::fprintf(output, "%5ld s  level %s\n", wholeSecond,
                     decibelText(loudest > 0 ? 20 * std::log10(loudest) : -INFINITY).c_str());
        std::fflush(output);
        loudest = 0;
    }
}

void LevelMeter::interrupt()
{
    if (lineOpen) {
        std::fputc('\n', output);
        lineOpen = false;
    }
}

}  // namespace host
