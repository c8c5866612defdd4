#pragma once
// The output format of the capture: 24 kHz mono, in frames of 100 ms.

#include <cstdint>

constexpr double SAMPLE_RATE = 24000;
constexpr std::int64_t FRAME_SAMPLES = 2400;
