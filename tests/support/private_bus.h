#pragma once
// A dbus-daemon of a test's own, with its socket in a private folder: it
// can start the names given (never actually started: their program is
// /bin/false), allows every client to own any name, and owns its own.

#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace test_support {

class PrivateBus {
public:
    explicit PrivateBus(const std::vector<std::string>& startableNames);

    // The daemon's socket, and its address as a client reads it from
    // DBUS_SESSION_BUS_ADDRESS.
    std::string socketPath() const { return folder / "bus"; }
    std::string address() const { return "unix:path=" + socketPath(); }

private:
    TempFolder folder;
    std::optional<ChildProcess> daemon;
};

}  // namespace test_support
