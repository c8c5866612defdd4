#include "watcher/watch_calls.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/dispatch.h"
#include "platform/json_writer.h"
#include "watcher/call_activity.h"

namespace {

// Writes the whole line to standard output at once, unbuffered.
void printLine(const std::string& text)
{
    const std::string line = text + "\n";
    const char* next = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        ssize_t written = ::write(STDOUT_FILENO, next, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        next += written;
        left -= static_cast<std::size_t>(written);
    }
}

// One look a second: ends the process once the parent has gone, and prints
// the picture only when it differs from the last line printed.
void tick(pid_t parentPid, std::string& lastLine)
{
    if (::getppid() != parentPid) std::exit(0);
    const auto apps = recordingApps(parentPid);
    const bool camera = cameraInUse();
    auto text = json_writer::serialize(callsMessage(apps, camera), json_writer::Form::Sorted);
    if (!text || *text == lastLine) return;
    lastLine = *text;
    printLine(lastLine);
}

}  // namespace

void watchCalls()
{
    const pid_t parentPid = ::getppid();
    auto lastLine = std::make_shared<std::string>();
    // Never cancelled: it ticks for the life of the process.
    static auto* timer = new dispatch::Timer(dispatch::mainQueue(), std::chrono::seconds(1),
                                             [parentPid, lastLine] { tick(parentPid, *lastLine); });
    (void)timer;
    dispatch::runMainLoop();
    std::exit(0);
}
