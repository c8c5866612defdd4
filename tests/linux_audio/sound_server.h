#pragma once
// A private sound server for one test process, started with
// scripts/server-pulseaudio.sh (PulseAudio) or scripts/server-pipewire.sh
// (PipeWire with pipewire-pulse) in a folder of its own, so tests may switch
// its default sink, unload sinks or kill it without disturbing anyone else.
// Both offer the same sinks and microphone under the same names.

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/temp_folder.h"

namespace linux_audio_test {

enum class ServerKind { PulseAudio, PipeWire };

// The kind the test command asks for: PipeWire when TALVENOR_SOUND_SERVER is
// "pipewire", else PulseAudio.
ServerKind requestedServerKind();

class SoundServer {
public:
    // Starts it; problem() says why when it could not.
    explicit SoundServer(ServerKind kind = requestedServerKind());
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    ServerKind kind() const { return serverKind; }
    bool running() const { return startProblem.empty(); }
    const std::string& problem() const { return startProblem; }

    // The variables a client needs to reach this server and no other.
    const std::map<std::string, std::string>& environment() const { return clientEnvironment; }
    // Points this process's own sound-server clients at it.
    void useInThisProcess() const;

    // Runs pactl against this server; its standard output, or an exception
    // when it fails.
    std::string pactl(const std::vector<std::string>& args) const;
    nlohmann::json pactlJson(const std::vector<std::string>& args) const;
    // The name of the sink the server now calls its default.
    std::string defaultSink() const;
    // Waits up to five seconds until the server lists this many record and
    // playback streams; false when it never does.
    bool waitForStreams(std::size_t records, std::size_t playbacks) const;

    // The PipeWire graph as pw-dump prints it (JSON); "" on PulseAudio.
    std::string pipewireDump() const;

    // SIGKILL, as a crash would, of the server libpulse clients talk to
    // (pipewire-pulse on PipeWire).
    void kill();
    bool start();  // (again) in the same folder
    std::string folder() const { return scratch / "pulse"; }

private:
    ServerKind serverKind;
    test_support::TempFolder scratch;
    std::string startProblem;
    std::map<std::string, std::string> clientEnvironment;
};

// The full path of a program found on PATH, or "".
std::string findProgram(const std::string& name);

}  // namespace linux_audio_test

// In a test's SetUp: without a sound server the test fails inside the test
// command (scripts/test.sh sets TALVENOR_REQUIRE_SOUND_SERVER, having
// installed both servers) and is skipped, with the reason, elsewhere.
#define TALVENOR_REQUIRE_SOUND_SERVER(server) \
    do { \
        if (!(server).running()) { \
            if (std::getenv("TALVENOR_REQUIRE_SOUND_SERVER") != nullptr) { \
                FAIL() << "no private sound server: " << (server).problem(); \
            } \
            GTEST_SKIP() << "no private sound server: " << (server).problem(); \
        } \
    } while (false)
