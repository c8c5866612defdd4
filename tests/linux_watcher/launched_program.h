#pragma once
// A program started at a chosen place in the process tree: depth 1 is a child
// of this process, depth N the deepest of a chain of N nested processes, and
// depth 0 a detached program whose parent has already exited, so that its
// ancestry reaches pid 1 without passing through this process. The whole
// chain is one process group, killed together on destruction.

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace linux_watcher_test {

class LaunchedProgram {
public:
    LaunchedProgram(int depth, const std::string& program, const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& environment = {});
    ~LaunchedProgram();
    LaunchedProgram(const LaunchedProgram&) = delete;
    LaunchedProgram& operator=(const LaunchedProgram&) = delete;

    pid_t pid() const { return programPid; }  // the program itself, -1 when it could not be started
    // Kills the chain and waits until the program has gone.
    void stop();

private:
    pid_t topPid = -1;
    pid_t programPid = -1;
    bool isDetached = false;
};

// The environment of this process with the given variables added or replaced.
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& extra);

}  // namespace linux_watcher_test
