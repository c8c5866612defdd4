#include "watcher/watch_calls.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/confinement.h"
#include "platform/util/dispatch.h"
#include "platform/util/json_writer.h"
#include "platform/util/line_writer.h"
#include "watcher/call_activity.h"

namespace {

// Lines go out through a thread of their own: a reader that stops reading
// must not keep the tick from noticing that the parent has gone. Never
// destroyed: the process ends through exit, maybe while a line is written.
platform::util::LineWriter& output()
{
    static auto* writer = new platform::util::LineWriter(STDOUT_FILENO);
    return *writer;
}

// One look a second: ends the process once the parent has gone, and prints
// the picture only when it differs from the last line printed.
void tick(pid_t parentPid, std::string& lastLine)
{
    if (::getppid() != parentPid) std::exit(0);
    const auto apps = recordingApps(parentPid);
    const bool camera = cameraInUse();
    auto text = platform::util::serialize(callsMessage(apps, camera), platform::util::Form::Sorted);
    if (!text || *text == lastLine) return;
    lastLine = *text;
    output().writeLine(lastLine);
}

}  // namespace

void watchCalls()
{
    const pid_t parentPid = ::getppid();
    platform::confineProcess(platform::Confinement::Watcher);
    auto lastLine = std::make_shared<std::string>();
    // Never cancelled: it ticks for the life of the process.
    static auto* timer = new platform::util::Timer(platform::util::mainQueue(), std::chrono::seconds(1),
                                                   [parentPid, lastLine] { tick(parentPid, *lastLine); });
    (void)timer;
    platform::util::runMainLoop();
    std::exit(0);
}
