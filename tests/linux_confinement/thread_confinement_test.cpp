// Confinement reaches every thread: one that was already running when the
// process confined itself, and one a library starts afterwards (GLib's). Each test confines a child process,
// as confinement cannot be undone.

#include <fcntl.h>
#include <glib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/confinement.h"
#include "tests/support/temp_folder.h"

namespace {

bool kernelHasLandlock() { return ::syscall(SYS_landlock_create_ruleset, nullptr, 0, 1U) > 0; }

// The errno of opening the file (0 when it opened).
int openError(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

// Bit 0: the file was created; bit 1: the secret was read where Landlock
// should refuse it.
int escapes(const std::string& home)
{
    int found = 0;
    if (openError(home + "/created", O_WRONLY | O_CREAT) == 0) found |= 1;
    if (kernelHasLandlock() && openError(home + "/secret", O_RDONLY) != EACCES) found |= 2;
    return found;
}

class ThreadConfinement : public ::testing::Test {
protected:
    ThreadConfinement()
    {
        std::filesystem::create_directories(home());
        std::ofstream(home() + "/secret") << "not for the helper\n";
    }
    std::string home() const { return folder / "home"; }

    // Runs body in a child with HOME here; its exit status.
    template <typename Body>
    int inChild(Body body)
    {
        const pid_t child = ::fork();
        if (child == 0) {
            ::setenv("HOME", home().c_str(), 1);
            ::_exit(body());
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    test_support::TempFolder folder;
};

TEST_F(ThreadConfinement, ThreadRunningBeforehandIsConfined)
{
    const std::string where = home();
    EXPECT_EQ(inChild([&where] {
                  std::promise<void> running;
                  std::promise<void> confined;
                  auto result =
                      std::async(std::launch::async, [&where, &running, wait = confined.get_future()]() mutable {
                          running.set_value();
                          wait.wait();
                          return escapes(where);
                      });
                  // Running, not still starting: a thread that is starting
                  // blocks every signal for a moment.
                  running.get_future().wait();
                  platform::confineProcess(platform::Confinement::CalendarStatus);
                  confined.set_value();
                  return result.get() | (escapes(where) << 2);
              }),
              0);
    EXPECT_FALSE(std::filesystem::exists(home() + "/created"));
}

TEST_F(ThreadConfinement, ThreadALibraryStartsLaterIsConfined)
{
    const std::string where = home();
    EXPECT_EQ(inChild([&where] {
                  platform::confineProcess(platform::Confinement::CalendarEvents);
                  struct Job {
                      std::string home;
                      int result = -1;
                  } job{where};
                  GThread* thread = g_thread_new(
                      "probe",
                      [](gpointer data) -> gpointer {
                          auto* job = static_cast<Job*>(data);
                          job->result = escapes(job->home);
                          return nullptr;
                      },
                      &job);
                  g_thread_join(thread);
                  return job.result;
              }),
              0);
    EXPECT_FALSE(std::filesystem::exists(home() + "/created"));
}

}  // namespace
