#pragma once
// A private desktop session for tests: a temporary home with its own XDG
// folders and a private session bus (dbus-daemon) that starts the desktop's
// calendar service from its installed service files on first use, as a
// desktop login does. The bus knows the calendar service's programs only. Everything the bus started ends with the
// session.

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace eds_test {

class DesktopSession {
public:
    // withCalendarService false: a bus that can start nothing, as on a
    // machine without the calendar service installed.
    explicit DesktopSession(bool withCalendarService = true);
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    const std::string& root() const { return rootFolder.path(); }
    std::string home() const { return rootFolder / "home"; }
    std::string dataHome() const { return rootFolder / "data"; }
    std::string vdirStore() const { return dataHome() + "/calendars"; }
    const std::string& busAddress() const { return address; }

    // HOME, the XDG folders and the bus address of the session.
    std::map<std::string, std::string> environment() const;
    // Makes this process a client of the session (for the calls that set
    // calendars up).
    void enter() const;

    // Processes of the calendar service running in this session.
    std::vector<pid_t> serviceProcesses() const;
    // The processes that open calendars for the service (the factory and
    // its backend processes), once they run.
    std::vector<pid_t> calendarProcesses() const;

private:
    test_support::TempFolder rootFolder;
    pid_t busProcess = -1;
    std::string address;
};

}  // namespace eds_test
