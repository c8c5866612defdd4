#pragma once
// Control of the simulated audio platform, for tests: devices, processes,
// cameras, default-device changes, an IO thread driven with buffer lists,
// failures on demand and a log of the operations called.
//
// The test-only helper build reads the same settings from a scenario file
// named by TALVENOR_SIM_SCENARIO (see scenario.cpp).

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/audio.h"

namespace platform::sim {

struct Device {
    platform::AudioObjectID id = 0;
    std::string uid;
    std::string name;
    double rate = 48000;
    std::uint32_t channels = 2;
    bool planar = false;
    // What the device plays in a scenario: channel c holds levels[c % size].
    std::vector<float> levels = {0.0f};
};

struct Process {
    platform::AudioObjectID id = 0;
    std::int32_t pid = 0;
    std::string bundleID;  // empty: the process has none
    bool runningInput = false;
};

struct Camera {
    platform::CMIOObjectID id = 0;
    bool running = false;
};

// Back to one device, "Sim Speakers" (id 50, uid "sim-speakers", 48 kHz
// stereo interleaved), which is the default output device; no processes, no
// cameras, no failures, an empty log.
void reset();
void addDevice(const Device& device);
// Makes the device the default output device and calls every listener of
// 'dOut' on its queue (also when the device was already the default).
void setDefaultOutputDevice(platform::AudioObjectID device);
void setProcesses(const std::vector<Process>& processes);
void setCameras(const std::vector<Camera>& cameras);
// Parent lookups: pid to parent pid; a pid not in the table cannot be looked
// up (as when the process is gone).
void setParents(const std::map<std::int32_t, std::int32_t>& parents);

// Makes the nth call from now of an operation fail with the status; nth 0
// makes every call fail. Operations are named like the platform functions;
// property reads as "AudioObjectGetPropertyData:<selector>" (for example
// "AudioObjectGetPropertyData:tfmt"), likewise for the size queries and the
// camera layer's reads; parent lookups as "parentProcessID".
void failCall(const std::string& operation, platform::OSStatus status, int nth = 1);
// The nth AudioDeviceCreateIOProcIDWithBlock from now succeeds without
// handing out an identifier.
void ioProcWithoutID(int nth = 1);

// The operations called so far, in order (property reads with their selector).
std::vector<std::string> calls();
void clearCalls();

// What the capture asked for.
std::vector<platform::CATapDescription> tapDescriptions();
std::vector<Message> aggregateDescriptions();
// Taps, aggregate devices and IO procs that exist now.
std::size_t liveObjects();
bool ioRunning();

// Runs the running IO proc's block once on the IO thread with the buffer
// list and waits for it to return. False when no IO proc runs.
bool deliver(const platform::AudioBufferList& list);

}  // namespace platform::sim
