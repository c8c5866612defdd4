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

const std::string kScript = std::string(TALVENOR_SOURCE_DIR) + "/scripts/pulse-daemon.sh";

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

SoundServer::SoundServer() { start(); }

SoundServer::~SoundServer()
{
    try {
        test_support::run("/bin/bash", {"bash", kScript, "stop", folder()});
    } catch (const std::exception&) {}
}

bool SoundServer::start()
{
    problem_.clear();
    if (findProgram("pulseaudio").empty() || findProgram("pactl").empty()) {
        problem_ = "pulseaudio and pactl (packages pulseaudio, pulseaudio-utils) are not installed";
        return false;
    }
    const auto result = test_support::run("/bin/bash", {"bash", kScript, "start", folder()});
    if (!result.status.exited || result.status.code != 0) {
        problem_ = "scripts/pulse-daemon.sh start failed";
        return false;
    }
    environment_ = parseExports(result.output);
    if (environment_.count("PULSE_SERVER") == 0) {
        problem_ = "scripts/pulse-daemon.sh printed no PULSE_SERVER";
    }
    return running();
}

void SoundServer::useInThisProcess() const
{
    for (const auto& [name, value] : environment_) {
        ::setenv(name.c_str(), value.c_str(), 1);
    }
}

std::string SoundServer::pactl(const std::vector<std::string>& args) const
{
    std::vector<std::string> command{"pactl"};
    command.insert(command.end(), args.begin(), args.end());
    const auto result = test_support::run(findProgram("pactl"), command, environment_);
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
