#pragma once
// The helper as the host sees it: a listening socket in a private folder
// (mode 0700), the helper started on it in a process group of its own (so a
// Ctrl-C meant for the host does not reach it), and the frames it sends.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct Frame {
    std::uint8_t kind = 0;
    std::vector<std::uint8_t> payload;
};

class HelperProcess {
public:
    HelperProcess() = default;
    ~HelperProcess();  // ends a helper still running and removes the folder
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // Makes the socket and starts the helper; false with error() on failure.
    bool start(const std::string& helperPath);
    // Waits for the helper to connect; false when it ended first or never came.
    bool accept(int timeoutMs);

    enum class Read { Frame, Idle, Ended };
    // One whole frame, nothing within the time, or end of the stream.
    Read readFrame(Frame& frame, int timeoutMs);

    void hangUp();  // closes the host's end: the helper's signal to stop
    // The helper's wait status once it has ended within the time.
    std::optional<int> waitForExit(int timeoutMs);
    const std::string& error() const { return failure; }

private:
    bool readExactly(std::uint8_t* into, std::size_t size);

    std::string privateFolder;
    std::string socketPath;
    int listener = -1;
    int connection = -1;
    pid_t pid = -1;
    std::optional<int> exitStatus;
    std::string failure;
};

// "exit status N" or "killed by signal N".
std::string describeStatus(int waitStatus);

}  // namespace host
