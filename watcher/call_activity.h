#pragma once
// One look at call activity: which applications record from an audio input
// (leaving out the host and its descendants) and whether a camera runs.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/util/message.h"

// The labels of the processes recording from an audio input, ascending by
// code point; processes of the host and descendants of parentPid are left out.
std::vector<std::string> recordingApps(std::int32_t parentPid);

// Whether a process descends from ancestor: the process itself and at most
// its first 15 ancestors are compared, with at most 16 parent lookups.
bool descendsFrom(std::int32_t pid, std::int32_t ancestor);

// True when any camera reports that it runs somewhere.
bool cameraInUse();

// The "calls" Message for the apps and the camera state.
Message callsMessage(const std::vector<std::string>& apps, bool camera);
