#pragma once
// Property reads in the global scope and main element, as the capture and
// the watcher make them. Inline, so each caller links against whichever
// backend it is built with. Beside the audio seam, whose calls they make.

#include <cstdint>
#include <string>

#include "platform/audio.h"

namespace platform {

constexpr AudioObjectPropertyAddress globalAddress(std::uint32_t selector)
{
    return {selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
}

// A string property; "" when the read fails or yields no string. The string
// handed over by the read is released here.
inline std::string readStringProperty(AudioObjectID object, std::uint32_t selector)
{
    const auto address = globalAddress(selector);
    StringRef value = nullptr;
    std::uint32_t size = sizeof value;
    if (AudioObjectGetPropertyData(object, &address, 0, nullptr, &size, &value) != 0 || !value) return "";
    std::string text = StringText(value);
    StringRelease(value);
    return text;
}

}  // namespace platform
