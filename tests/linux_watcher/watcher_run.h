#pragma once
// The shipped helper (or its test build) in watcher mode as a child of this
// test process, with its lines of standard output read as they come.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/child_process.h"

namespace linux_watcher_test {

inline const std::string QUIET = R"({"apps":[],"camera":false,"microphone":false,"type":"calls"})";

class WatcherRun {
public:
    WatcherRun(const std::string& helper, const std::map<std::string, std::string>& environment);

    test_support::ChildProcess& process() { return helperProcess; }
    std::optional<std::string> nextLine(std::chrono::milliseconds timeout) { return helperProcess.readLine(timeout); }
    // Every line printed within the time, in order.
    std::vector<std::string> linesWithin(std::chrono::milliseconds time);
    // Waits for the picture to settle: the last line printed within the
    // time, or the given one when nothing was printed.
    std::string settledLine(const std::string& before, std::chrono::milliseconds time);

private:
    test_support::ChildProcess helperProcess;
};

// The "apps" of a calls line.
std::vector<std::string> appsOf(const std::string& line);
bool cameraOf(const std::string& line);

}  // namespace linux_watcher_test
