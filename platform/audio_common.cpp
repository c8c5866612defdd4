// The backend-independent pieces of the audio platform layer: string values,
// tap descriptions and UUIDs.

#include <uuid/uuid.h>

#include "platform/audio.h"

namespace platform {

struct PlatformString {
    std::string text;
};

StringRef StringCreate(const std::string& text) { return new PlatformString{text}; }

const std::string& StringText(StringRef string) { return string->text; }

void StringRelease(StringRef string) { delete string; }

CATapDescription CATapDescription::stereoGlobalTapButExcludeProcesses(std::vector<AudioObjectID> processes)
{
    CATapDescription description;
    description.excluded_ = std::move(processes);
    description.uuid_ = makeUUID();
    return description;
}

std::string makeUUID()
{
    uuid_t value;
    uuid_generate_random(value);
    char text[37];
    uuid_unparse_upper(value, text);
    return text;
}

}  // namespace platform
