#pragma once
// A local CalDAV server (Radicale) for tests, on 127.0.0.1 at a port the
// system picks when the server binds it, so no other process can take the
// port between choosing and binding. Anyone may read and write; the
// server's log stays out of the test's.

#include <optional>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace test_support {

class CalDavServer {
public:
    // Whether the server's Python package is installed.
    static bool installed();

    // Serves the collections under storage (Radicale's filesystem layout,
    // collection-root/USER/CALENDAR); waits until it listens.
    explicit CalDavServer(const std::string& storage);

    // The port it listens on; nothing when it did not start.
    std::optional<int> port() const { return boundPort; }
    // http://127.0.0.1:PORT/PATH
    std::string url(const std::string& path) const;
    // What the server logged (why it did not start, say).
    std::string log() const;

private:
    TempFolder logFolder;
    ChildProcess server;
    std::optional<int> boundPort;
};

}  // namespace test_support
