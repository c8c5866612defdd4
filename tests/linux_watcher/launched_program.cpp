#include "tests/linux_watcher/launched_program.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "tests/support/process_state.h"

extern char** environ;

namespace linux_watcher_test {

namespace {

std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> list;
    for (std::string& text : texts) {
        list.push_back(text.data());
    }
    list.push_back(nullptr);
    return list;
}

}  // namespace

std::vector<std::string> environmentWith(const std::map<std::string, std::string>& extra)
{
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (extra.count(text.substr(0, text.find('='))) == 0) {
            result.push_back(text);
        }
    }
    for (const auto& [name, value] : extra) {
        result.push_back(name + "=" + value);
    }
    return result;
}

LaunchedProgram::LaunchedProgram(int depth, const std::string& program, const std::vector<std::string>& args,
                                 const std::map<std::string, std::string>& environment)
    : isDetached(depth == 0)
{
    // Everything the children need is made before the fork.
    std::vector<std::string> argTexts = args;
    std::vector<std::string> envTexts = environmentWith(environment);
    std::vector<char*> argv = pointers(argTexts);
    std::vector<char*> envp = pointers(envTexts);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    topPid = ::fork();
    if (topPid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (topPid == 0) {
        ::setpgid(0, 0);
        // A detached program is the child of a process that leaves at once.
        const int forks = depth == 0 ? 1 : depth - 1;
        for (int level = 0; level < forks; ++level) {
            if (::fork() != 0) {
                if (depth == 0) {
                    ::_exit(0);
                }
                ::pause();
                ::_exit(0);
            }
        }
        const pid_t self = ::getpid();
        if (::write(report[1], &self, sizeof self) != sizeof self) {
            ::_exit(126);
        }
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(report[1]);
    if (::read(report[0], &programPid, sizeof programPid) != sizeof programPid) {
        programPid = -1;
    }
    ::close(report[0]);
    if (isDetached) {
        ::waitpid(topPid, nullptr, 0);
    }
}

LaunchedProgram::~LaunchedProgram() { stop(); }

void LaunchedProgram::stop()
{
    if (topPid <= 0) {
        return;
    }
    ::kill(-topPid, SIGKILL);
    if (!isDetached) {
        ::waitpid(topPid, nullptr, 0);
    }
    for (int tries = 0; tries < 500 && programPid > 0 && test_support::processRunning(programPid); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    topPid = -1;
}

}  // namespace linux_watcher_test
