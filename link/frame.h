#pragma once
// The frame kinds of the host link. Every frame is a 4-byte little-endian
// payload length, one kind byte and the payload.

#include <cstddef>
#include <cstdint>

constexpr std::uint8_t KIND_PCM = 0;
constexpr std::uint8_t KIND_STATUS = 1;

constexpr std::size_t FRAME_HEADER_BYTES = 5;
