#include "tests/linux_eds/desktop_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace eds_test {
namespace {

constexpr const char* SERVICE_FILES = "/usr/share/dbus-1/services";

std::string contentsOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Processes whose environment holds the text (our session's folder).
std::vector<pid_t> processesWithEnvironment(const std::string& text, const std::string& commandPrefix)
{
    std::vector<pid_t> found;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(name);
        if (pid == ::getpid()) continue;
        std::string command = contentsOf(entry.path() / "comm");
        if (command.rfind(commandPrefix, 0) != 0) continue;
        if (contentsOf(entry.path() / "environ").find(text) != std::string::npos) found.push_back(pid);
    }
    return found;
}

}  // namespace

DesktopSession::DesktopSession(bool withCalendarService)
{
    for (const char* folder : {"home", "config", "data", "cache", "runtime", "services"}) {
        std::filesystem::create_directories(rootFolder / folder);
    }
    std::filesystem::permissions(rootFolder / "runtime", std::filesystem::perms::owner_all);
    // The bus starts the calendar service's programs (and nothing else of
    // the machine's) from their installed service files.
    if (withCalendarService) {
        for (const auto& entry : std::filesystem::directory_iterator(SERVICE_FILES)) {
            if (entry.path().filename().string().rfind("org.gnome.evolution.dataserver.", 0) == 0) {
                std::filesystem::copy(entry.path(), rootFolder / "services");
            }
        }
    }
    const std::string configuration = rootFolder / "bus.conf";
    std::ofstream(configuration)
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><keep_umask/>"
           "<listen>unix:dir="
        << root()
        << "</listen><auth>EXTERNAL</auth>"
           "<servicedir>"
        << (rootFolder / "services")
        << "</servicedir>"
           "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    int addressPipe[2];
    if (::pipe(addressPipe) != 0) throw std::runtime_error("pipe failed");
    auto environment = this->environment();
    environment.erase("DBUS_SESSION_BUS_ADDRESS");
    // Everything the child needs is made before the fork: this process may
    // run other threads by now.
    std::vector<std::string> settings;
    for (const auto& [key, value] : environment) settings.push_back(key + "=" + value);
    if (const char* path = std::getenv("PATH")) settings.push_back(std::string("PATH=") + path);
    std::vector<char*> envp;
    for (auto& setting : settings) envp.push_back(setting.data());
    envp.push_back(nullptr);
    std::string configArgument = "--config-file=" + configuration;
    char program[] = "/usr/bin/dbus-daemon";
    char noFork[] = "--nofork";
    char noPidFile[] = "--nopidfile";
    char printAddress[] = "--print-address=3";
    char* argv[] = {program, configArgument.data(), noFork, noPidFile, printAddress, nullptr};
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    busProcess = ::fork();
    if (busProcess == 0) {
        ::dup2(addressPipe[1], 3);
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
        ::execve(program, argv, envp.data());
        ::_exit(127);
    }
    ::close(quiet);
    ::close(addressPipe[1]);
    std::string printed;
    char byte;
    while (::read(addressPipe[0], &byte, 1) == 1 && byte != '\n') printed.push_back(byte);
    ::close(addressPipe[0]);
    if (printed.empty()) throw std::runtime_error("the session bus did not start");
    address = printed;
}

DesktopSession::~DesktopSession()
{
    // The service's processes end when their bus goes; those that do not
    // are ended here, so no test leaves one behind.
    if (busProcess > 0) {
        ::kill(busProcess, SIGTERM);
        ::waitpid(busProcess, nullptr, 0);
    }
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (processesWithEnvironment(root(), "").empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (pid_t pid : processesWithEnvironment(root(), "")) ::kill(pid, SIGKILL);
}

std::map<std::string, std::string> DesktopSession::environment() const
{
    return {
        {"HOME", home()},
        {"XDG_CONFIG_HOME", rootFolder / "config"},
        {"XDG_DATA_HOME", dataHome()},
        {"XDG_CACHE_HOME", rootFolder / "cache"},
        {"XDG_RUNTIME_DIR", rootFolder / "runtime"},
        {"DBUS_SESSION_BUS_ADDRESS", address},
        {"GSETTINGS_BACKEND", "memory"},
    };
}

void DesktopSession::enter() const
{
    for (const auto& [key, value] : environment()) ::setenv(key.c_str(), value.c_str(), 1);
}

std::vector<pid_t> DesktopSession::serviceProcesses() const { return processesWithEnvironment(root(), "evolution"); }

std::vector<pid_t> DesktopSession::calendarProcesses() const
{
    return processesWithEnvironment(root(), "evolution-calen");
}

}  // namespace eds_test
