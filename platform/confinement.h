#pragma once
// Each mode gives up the rights it does not need once its start-up work is
// done and before it reads anything from outside: it then writes no file,
// runs no program and opens no network socket it does not need, so a parser
// fault that hostile input steers cannot reach the user's other files.

namespace platform {

// The moment of each mode at which it confines itself; each allows what
// that mode still has to read.
enum class Confinement {
    Capture,          // connected to the host, before the sound server
    Watcher,          // before the first look at the world
    CalendarStatus,   // before anything is read
    CalendarRequest,  // the calendar folder created, before the answer
    CalendarEvents,   // the sources found, before any calendar data
};

// Confines every thread of the process, the running ones and those started
// later. Irreversible; what the kernel does not offer is left out, and the
// mode goes on either way.
void confineProcess(Confinement moment);

}  // namespace platform
