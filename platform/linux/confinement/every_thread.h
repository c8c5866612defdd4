#pragma once
// Landlock confines only the thread that asks and the threads it starts
// afterwards; a thread already running (the host link's writer, a request's
// main thread) must ask for itself.

namespace platform::confinement {

// Makes every other thread of the process take no new privileges and
// enforce the ruleset, each in a signal handler of its own, one at a time.
// A thread that blocks the signal cannot be reached; false when any was
// left out.
bool restrictOtherThreads(int ruleset);

}  // namespace platform::confinement
