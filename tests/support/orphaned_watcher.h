#pragma once
// A watcher-mode helper started under a short-lived parent of its own. The
// test process becomes a subreaper, so it inherits the helper when that
// parent ends and can wait for the helper's exit status.

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace test_support {

// How the helper's standard output starts: an empty pipe, or a pipe already
// full, so that its first line blocks until the test reads the filler.
enum class OutputPipe { Empty, Full };

class OrphanedWatcher {
public:
    // environment: the helper's whole environment ("NAME=value"); empty
    // means this process's own.
    OrphanedWatcher(const std::string& helper, const std::vector<std::string>& environment,
                    std::chrono::milliseconds parentLifetime, OutputPipe pipe = OutputPipe::Empty);
    ~OrphanedWatcher();
    OrphanedWatcher(const OrphanedWatcher&) = delete;
    OrphanedWatcher& operator=(const OrphanedWatcher&) = delete;

    // The next line the helper printed, without its line feed; nothing at
    // end-of-file.
    std::optional<std::string> readLine();
    // Reads the bytes that filled a full output pipe.
    void readFiller();
    // Blocks until the short-lived parent has ended.
    void waitForParent();
    // The helper's exit status, once it has ended within the time given.
    std::optional<ExitStatus> waitForExit(std::chrono::milliseconds timeout);

private:
    pid_t parentPid = -1;
    pid_t watcherPid = -1;
    std::FILE* watcherOutput = nullptr;
    std::size_t fillerBytes = 0;
    bool hasEnded = false;
};

// Checks that the watcher exits with status 0 within about a second of
// parentGone (the moment its parent was seen gone) and prints nothing more.
void expectQuietExitAfterParent(OrphanedWatcher& watcher, std::chrono::steady_clock::time_point parentGone);

}  // namespace test_support
