#pragma once
// The payload of a PCM frame on the host link: the frame's samples in time
// order, each 16 bits, little-endian, and nothing else.

#include <cstdint>
#include <vector>

#include "capture/mono_resampler.h"

std::vector<std::uint8_t> pcmPayload(const MonoResampler::Frame& frame);
