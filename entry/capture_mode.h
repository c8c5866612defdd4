#pragma once

#include <string>

// Capture mode: connects to the host's socket at path, starts the capture,
// rebuilds it when the default output device changes and exits when the host
// closes the socket. Returns only if the main run loop does.
int runCapture(const std::string& path);
