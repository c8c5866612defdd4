// The helper's entry point: picks the mode from the first argument.
//   --watch-calls   report microphone and camera users on standard output
//   --calendar ...  answer one calendar question on standard output
//   anything else   the host's socket path: stream the system audio to it

#include <csignal>
#include <cstdlib>
#include <string_view>

#include "calendar/calendar_main.h"
#include "entry/capture_mode.h"
#include "watcher/watch_calls.h"

int main(int argc, char** argv)
{
    const bool hasArgument = argc > 1;
    // Only whole, case-sensitive matches select a mode; anything else is a path.
    if (hasArgument && std::string_view(argv[1]) == "--watch-calls") watchCalls();
    if (hasArgument && std::string_view(argv[1]) == "--calendar") calendarMain();
    // Only capture mode ignores SIGPIPE: a write to a socket whose host has
    // gone must fail, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    if (!hasArgument) return 2;
    return runCapture(argv[1]);
}
