#include "capture/pcm_payload.h"

std::vector<std::uint8_t> pcmPayload(const MonoResampler::Frame& frame)
{
    std::vector<std::uint8_t> payload(frame.size() * 2);
    for (std::size_t k = 0; k < frame.size(); ++k) {
        const auto sample = static_cast<std::uint16_t>(frame[k]);
        payload[2 * k] = static_cast<std::uint8_t>(sample);
        payload[2 * k + 1] = static_cast<std::uint8_t>(sample >> 8);
    }
    return payload;
}
