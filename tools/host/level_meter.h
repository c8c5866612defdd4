#pragma once
// A live level meter: on a terminal one line redrawn in place, elsewhere a
// plain line once a second.

#include <cstdint>
#include <cstdio>

namespace host {

class LevelMeter {
public:
    LevelMeter(std::FILE* out, bool terminal) : output(out), toTerminal(terminal) {}

    // One PCM frame (little-endian 16-bit samples) heard at the given time.
    void show(const std::uint8_t* samples, std::size_t bytes, double seconds);
    // Ends the redrawn line before other text is printed.
    void interrupt();

private:
    std::FILE* output;
    bool toTerminal;
    bool lineOpen = false;
    long lastWholeSecond = -1;
    double loudest = 0;  // peak since the last plain line
};

// The peak of 16-bit samples in dB relative to full scale (-inf for silence).
double peakDecibels(const std::uint8_t* samples, std::size_t bytes);

}  // namespace host
