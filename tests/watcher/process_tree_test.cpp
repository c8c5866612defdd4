// Parent lookups and the ancestor walk against real processes.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "platform/process.h"
#include "watcher/call_activity.h"

using namespace std::chrono_literals;

namespace {

// A chain of real nested processes, each the child of the one before; the
// deepest sleeps until the chain is torn down.
class ProcessChain {
public:
    explicit ProcessChain(int length)
    {
        int report[2];
        if (::pipe(report) != 0) throw std::runtime_error("pipe");
        topPid = ::fork();
        if (topPid == 0) {
            ::setpgid(0, 0);  // the chain is one process group, killed as one
            ::close(report[0]);
            for (int depth = 1; depth < length; ++depth) {
                if (::fork() != 0) {
                    ::pause();  // waits here until the chain is killed
                    ::_exit(0);
                }
            }
            const pid_t self = ::getpid();
            if (::write(report[1], &self, sizeof self) != sizeof self) ::_exit(1);
            ::pause();
            ::_exit(0);
        }
        ::close(report[1]);
        if (::read(report[0], &deepestPid, sizeof deepestPid) != sizeof deepestPid) deepestPid = -1;
        ::close(report[0]);
    }
    ~ProcessChain()
    {
        ::kill(-topPid, SIGKILL);
        ::waitpid(topPid, nullptr, 0);
    }

    pid_t deepest() const { return deepestPid; }

private:
    pid_t topPid = -1;
    pid_t deepestPid = -1;
};

TEST(ParentLookup, ReadsTheKernelsProcessTable)
{
    EXPECT_EQ(platform::parentProcessID(::getpid()), ::getppid());
    EXPECT_EQ(platform::parentProcessID(1), 0);
    EXPECT_EQ(platform::parentProcessID(0), std::nullopt);
    EXPECT_EQ(platform::parentProcessID(-5), std::nullopt);
    EXPECT_EQ(platform::parentProcessID(0x3FFFFFFF), std::nullopt) << "no such process";
}

TEST(ParentLookup, CommandNamesWithSpacesAndParenthesesDoNotConfuseIt)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::prctl(PR_SET_NAME, ") 7 (x) 9 ", 0, 0, 0);
        ::pause();
        ::_exit(0);
    }
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(platform::parentProcessID(child), ::getpid());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

TEST(AncestorWalk, ReachesFifteenGenerationsButNotSixteen)
{
    for (int generations : {1, 2, 15, 16, 17}) {
        ProcessChain chain(generations);
        ASSERT_GT(chain.deepest(), 0);
        EXPECT_EQ(descendsFrom(chain.deepest(), ::getpid()), generations <= 15) << generations << " generations";
    }
}

}  // namespace
