#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace test_support {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& environment, bool captureOutput)
{
    int pipeFds[2] = {-1, -1};
    if (captureOutput && ::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    childPid = ::fork();
    if (childPid < 0) throw std::runtime_error("fork failed");
    if (childPid == 0) {
        if (captureOutput) ::dup2(pipeFds[1], STDOUT_FILENO);
        for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv;
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execve(program.c_str(), argv.data(), environ);
        ::_exit(127);
    }
    if (captureOutput) {
        ::close(pipeFds[1]);
        outputPipe = pipeFds[0];
    }
}

ChildProcess::~ChildProcess()
{
    if (!exitStatus) {
        ::kill(childPid, SIGKILL);
        wait(std::chrono::seconds(5));
    }
    if (outputPipe >= 0) ::close(outputPipe);
}

std::optional<ExitStatus> ChildProcess::wait(std::chrono::milliseconds timeout)
{
    if (exitStatus) return exitStatus;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        int raw = 0;
        pid_t done = ::waitpid(childPid, &raw, WNOHANG);
        if (done == childPid) {
            ExitStatus status;
            status.exited = WIFEXITED(raw);
            status.code = status.exited ? WEXITSTATUS(raw) : WTERMSIG(raw);
            exitStatus = status;
            return exitStatus;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        auto newline = unread.find('\n');
        if (newline != std::string::npos) {
            std::string line = unread.substr(0, newline);
            unread.erase(0, newline + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd entry{outputPipe, POLLIN, 0};
        int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        char chunk[4096];
        ssize_t got = ::read(outputPipe, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::nullopt;
        unread.append(chunk, static_cast<std::size_t>(got));
    }
}

std::string ChildProcess::readAll(std::chrono::milliseconds timeout)
{
    std::string all;
    while (auto line = readLine(timeout)) all += *line + "\n";
    all += unread;
    unread.clear();
    return all;
}

void ChildProcess::kill(int signal) { ::kill(childPid, signal); }

void ChildProcess::closeOutput()
{
    if (outputPipe >= 0) ::close(outputPipe);
    outputPipe = -1;
}

RunResult run(const std::string& program, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& environment, std::chrono::milliseconds timeout)
{
    ChildProcess child(program, args, environment, true);
    RunResult result;
    result.output = child.readAll(timeout);
    auto status = child.wait(timeout);
    if (!status) throw std::runtime_error(program + " did not end in time");
    result.status = *status;
    return result;
}

}  // namespace test_support
