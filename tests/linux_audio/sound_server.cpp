#include "tests/linux_audio/sound_server.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/process_state.h"

namespace linux_audio_test {

namespace {

std::string scriptFor(ServerKind kind)
{
    return std::string(TALVENOR_SOURCE_DIR) +
           (kind == ServerKind::PipeWire ? "/scripts/server-pipewire.sh" : "/scripts/server-pulseaudio.sh");
}

// The programs the kind's script needs.
std::vector<std::string> programsFor(ServerKind kind)
{
    if (kind == ServerKind::PipeWire) {
        return {"pipewire", "wireplumber", "pipewire-pulse", "pactl"};
    }
    return {"pulseaudio", "pactl"};
}

// Reads the "export NAME='value'" lines the script prints.
std::map<std::string, std::string> parseExports(const std::string& text)
{
    std::map<std::string, std::string> variables;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::string prefix = "export ";
        const auto equals = line.find('=');
        if (line.rfind(prefix, 0) != 0 || equals == std::string::npos || line.size() < equals + 3) {
            continue;
        }
        variables[line.substr(prefix.size(), equals - prefix.size())] =
            line.substr(equals + 2, line.size() - equals - 3);
    }
    return variables;
}

}  // namespace

std::string findProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = folder + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return "";
}

ServerKind requestedServerKind()
{
    const char* kind = std::getenv("TALVENOR_SOUND_SERVER");
    return kind != nullptr && std::string(kind) == "pipewire" ? ServerKind::PipeWire : ServerKind::PulseAudio;
}

SoundServer::SoundServer(ServerKind kind) : serverKind(kind) { start(); }

SoundServer::~SoundServer()
{
    try {
        test_support::run("/bin/bash", {"bash", scriptFor(serverKind), "stop", folder()});
    } catch (const std::exception&) {}
}

bool SoundServer::start()
{
    startProblem.clear();
    for (const std::string& program : programsFor(serverKind)) {
        if (findProgram(program).empty()) {
            startProblem = program + " is not installed";
            return false;
        }
    }
    const std::string script = scriptFor(serverKind);
    const auto result = test_support::run("/bin/bash", {"bash", script, "start", folder()});
    if (!result.status.exited || result.status.code != 0) {
        startProblem = script + " start failed";
        return false;
    }
    clientEnvironment = parseExports(result.output);
    if (clientEnvironment.count("PULSE_SERVER") == 0) {
        startProblem = script + " printed no PULSE_SERVER";
    }
    return running();
}

void SoundServer::useInThisProcess() const
{
    for (const auto& [name, value] : clientEnvironment) {
        ::setenv(name.c_str(), value.c_str(), 1);
    }
}

std::string SoundServer::pactl(const std::vector<std::string>& args) const
{
    std::vector<std::string> command{"pactl"};
    command.insert(command.end(), args.begin(), args.end());
    const auto result = test_support::run(findProgram("pactl"), command, clientEnvironment);
    if (!result.status.exited || result.status.code != 0) {
        throw std::runtime_error("pactl " + (args.empty() ? std::string() : args.front()) + " failed");
    }
    return result.output;
}

nlohmann::json SoundServer::pactlJson(const std::vector<std::string>& args) const
{
    std::vector<std::string> command{"--format=json"};
    command.insert(command.end(), args.begin(), args.end());
    return nlohmann::json::parse(pactl(command));
}

std::string SoundServer::defaultSink() const
{
    std::string name = pactl({"get-default-sink"});
    name.erase(name.find_last_not_of('\n') + 1);
    return name;
}

bool SoundServer::waitForStreams(std::size_t records, std::size_t playbacks) const
{
    for (int tries = 0; tries < 100; ++tries) {
        if (pactlJson({"list", "source-outputs"}).size() == records &&
            pactlJson({"list", "sink-inputs"}).size() == playbacks) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::string SoundServer::pipewireDump() const
{
    if (serverKind != ServerKind::PipeWire) {
        return "";
    }
    const auto result = test_support::run(findProgram("pw-dump"), {"pw-dump"}, clientEnvironment);
    return result.status.exited && result.status.code == 0 ? result.output : "";
}

void SoundServer::kill()
{
    std::ifstream pidFile(folder() + "/runtime/pid");
    pid_t pid = 0;
    if (pidFile >> pid && pid > 1) {
        ::kill(pid, SIGKILL);
        // The pid file stays behind after a kill; wait until the process is
        // really gone so a restart finds the socket free.
        for (int tries = 0; tries < 500 && test_support::processRunning(pid); ++tries) {
            ::usleep(10000);
        }
    }
}

}  // namespace linux_audio_test
