#pragma once

#include <cstdint>
#include <string>

// Why a capture could not start: the step that failed and the status code
// of the platform call that failed it.
struct TapError {
    const std::string stage;  // "create-tap", "tap-format", "create-aggregate", "io-proc" or "start"
    const std::int32_t status;
};
