#include "tests/support/orphaned_watcher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace test_support {

OrphanedWatcher::OrphanedWatcher(const std::string& helper, const std::vector<std::string>& environment,
                                 std::chrono::milliseconds parentLifetime, OutputPipe pipe)
{
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) throw std::runtime_error("cannot become a subreaper");
    std::vector<char*> envp;
    for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    int output[2];
    if (::pipe(output) != 0) throw std::runtime_error("pipe failed");
    // The helper's pid reaches the test down the output pipe, or down a pipe
    // of its own when the output pipe is full.
    int pidPipe[2] = {output[0], output[1]};
    if (pipe == OutputPipe::Full) {
        if (::pipe(pidPipe) != 0) throw std::runtime_error("pipe failed");
        ::fcntl(output[1], F_SETFL, O_NONBLOCK);
        const std::string block(4096, 'f');
        for (ssize_t put; (put = ::write(output[1], block.data(), block.size())) > 0;) {
            fillerBytes += static_cast<std::size_t>(put);
        }
        ::fcntl(output[1], F_SETFL, 0);
    }
    parentPid = ::fork();
    if (parentPid == 0) {
        const pid_t watcher = ::fork();
        if (watcher == 0) {
            ::dup2(output[1], STDOUT_FILENO);
            char* const argv[] = {const_cast<char*>(helper.c_str()), const_cast<char*>("--watch-calls"), nullptr};
            ::execve(helper.c_str(), argv, environment.empty() ? environ : envp.data());
            ::_exit(127);
        }
        // The helper's pid goes to the test first.
        char pid[32];
        const int length = std::snprintf(pid, sizeof pid, "%d\n", watcher);
        if (::write(pidPipe[1], pid, static_cast<std::size_t>(length)) != length) ::_exit(1);
        ::usleep(static_cast<useconds_t>(std::chrono::microseconds(parentLifetime).count()));
        ::_exit(0);
    }
    ::close(output[1]);
    watcherOutput = ::fdopen(output[0], "r");
    if (pipe == OutputPipe::Full) {
        ::close(pidPipe[1]);
        char pid[32] = {};
        const ssize_t got = ::read(pidPipe[0], pid, sizeof pid - 1);
        ::close(pidPipe[0]);
        watcherPid = got > 0 ? std::atoi(pid) : -1;
        return;
    }
    auto pid = readLine();
    watcherPid = pid ? std::atoi(pid->c_str()) : -1;
}

OrphanedWatcher::~OrphanedWatcher()
{
    if (!hasEnded && watcherPid > 0) {
        ::kill(watcherPid, SIGKILL);
        ::waitpid(watcherPid, nullptr, 0);
    }
    ::waitpid(parentPid, nullptr, 0);
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    if (watcherOutput) std::fclose(watcherOutput);
}

std::optional<std::string> OrphanedWatcher::readLine()
{
    char line[1024];
    if (!std::fgets(line, sizeof line, watcherOutput)) return std::nullopt;
    std::string text = line;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

void OrphanedWatcher::readFiller()
{
    std::string filler(fillerBytes, '\0');
    if (std::fread(filler.data(), 1, filler.size(), watcherOutput) != filler.size()) {
        throw std::runtime_error("the filler was not read back");
    }
}

void OrphanedWatcher::waitForParent() { ::waitpid(parentPid, nullptr, 0); }

std::optional<ExitStatus> OrphanedWatcher::waitForExit(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int raw = 0;
        if (::waitpid(watcherPid, &raw, WNOHANG) == watcherPid) {
            hasEnded = true;
            ExitStatus status;
            status.exited = WIFEXITED(raw);
            status.code = status.exited ? WEXITSTATUS(raw) : WTERMSIG(raw);
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

void expectQuietExitAfterParent(OrphanedWatcher& watcher, std::chrono::steady_clock::time_point parentGone)
{
    using namespace std::chrono_literals;
    auto status = watcher.waitForExit(3s);
    ASSERT_TRUE(status) << "the watcher outlived its parent";
    EXPECT_LT(std::chrono::steady_clock::now() - parentGone, 2500ms);
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 0);
    EXPECT_EQ(watcher.readLine(), std::nullopt) << "nothing more was printed";
}

}  // namespace test_support
