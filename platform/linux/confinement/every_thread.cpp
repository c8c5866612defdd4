#include "platform/linux/confinement/every_thread.h"

#include <dirent.h>
#include <semaphore.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <set>
#include <string>

namespace platform::confinement {
namespace {

// Written by the confining thread before each signal; read by the handler.
std::atomic<int> sharedRuleset{-1};
std::atomic<bool> handlerFailed{false};
sem_t handled;

void restrictThisThread(int)
{
    const int savedErrno = errno;
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::syscall(SYS_landlock_restrict_self, sharedRuleset.load(), 0) != 0) {
        handlerFailed = true;
    }
    ::sem_post(&handled);
    errno = savedErrno;
}

// A real-time signal nobody in the process handles yet. The handler stays
// installed for good, so a late delivery never meets the default action
// (which ends the process).
int unusedSignal()
{
    for (int signal = SIGRTMIN + 4; signal <= SIGRTMAX; ++signal) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = restrictThisThread;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        if (::sigaction(signal, &action, nullptr) == 0) return signal;
    }
    return -1;
}

std::set<pid_t> threadIds()
{
    std::set<pid_t> ids;
    DIR* const tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) return ids;
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] != '.') ids.insert(static_cast<pid_t>(std::atoi(entry->d_name)));
    }
    ::closedir(tasks);
    return ids;
}

// Whether a thread blocks the signal now.
bool blocksNow(pid_t thread, int signal)
{
    std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigBlk:", 0) != 0) continue;
        const unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
        return ((mask >> (signal - 1)) & 1U) != 0;
    }
    return false;
}

// Whether a thread keeps the signal blocked: a thread that is just starting
// blocks every signal for a moment; GLib's worker and sanitizers' own
// threads block them for good, and waiting for those would be in vain.
bool keepsBlocked(pid_t thread, int signal)
{
    for (int look = 0; look < 50; ++look) {
        if (!blocksNow(thread, signal)) return false;
        const timespec pause{0, 1000000};
        ::nanosleep(&pause, nullptr);
    }
    return true;
}

bool waitForHandler()
{
    timespec deadline{};
    ::clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += 2;
    while (::sem_timedwait(&handled, &deadline) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

}  // namespace

bool restrictOtherThreads(int ruleset)
{
    const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
    std::set<pid_t> done{self};
    if (threadIds() == done) return true;
    const int signal = unusedSignal();
    if (signal < 0) return false;
    ::sem_init(&handled, 0, 0);
    sharedRuleset = ruleset;
    bool allReached = true;
    // A thread may start another meanwhile: look again until a round finds
    // none new.
    for (bool foundNew = true; foundNew;) {
        foundNew = false;
        for (const pid_t thread : threadIds()) {
            if (!done.insert(thread).second) continue;
            foundNew = true;
            // One that keeps the signal blocked still gets it, should it ever
            // unblock it, but is not waited for.
            const bool blocked = keepsBlocked(thread, signal);
            if (::syscall(SYS_tgkill, ::getpid(), thread, signal) != 0) continue;  // it has ended
            allReached = !blocked && waitForHandler() && allReached;
        }
    }
    return allReached && !handlerFailed;
}

}  // namespace platform::confinement
