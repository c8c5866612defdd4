#pragma once
// Writing a property's value into the caller's buffer, as every property
// read of the Linux backend does.

#include <cstring>
#include <string>

#include "platform/audio.h"
#include "platform/linux/pulse/status_codes.h"

namespace platform::pulse {

template <typename Value>
OSStatus writeValue(const Value& value, std::uint32_t* ioDataSize, void* outData)
{
    if (*ioDataSize < sizeof(Value)) {
        return failureStatus(PA_ERR_INVALID);
    }
    std::memcpy(outData, &value, sizeof(Value));
    *ioDataSize = sizeof(Value);
    return SUCCESS;
}

// The reader owns the string it receives; none is made when it cannot be handed over.
inline OSStatus writeString(const std::string& text, std::uint32_t* ioDataSize, void* outData)
{
    if (*ioDataSize < sizeof(StringRef)) {
        return failureStatus(PA_ERR_INVALID);
    }
    return writeValue(StringCreate(text), ioDataSize, outData);
}

}  // namespace platform::pulse
