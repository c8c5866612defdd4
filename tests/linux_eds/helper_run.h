#pragma once
// The shipped helper in calendar mode inside a desktop session.

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "platform/util/message.h"
#include "tests/support/child_process.h"

namespace eds_test {

// The window of the fixture week: Monday 2026-03-23 00:00 UTC to the
// following Monday, in milliseconds.
inline constexpr const char* WEEK_START = "1774224000000";
inline constexpr const char* WEEK_END = "1774828800000";

struct HelperRun {
    test_support::ExitStatus status;
    std::string output;
    std::string errors;  // what the helper wrote to standard error
    std::chrono::milliseconds elapsed{};
};

// Runs "--calendar" with the arguments in the given environment (added to
// this process's), in Tokyo's zone unless the environment says otherwise.
HelperRun runHelper(const std::vector<std::string>& arguments, std::map<std::string, std::string> environment);

// The one reply line, parsed; fails the test unless the helper wrote
// exactly one line, nothing on standard error, and exited with 0.
Message replyOf(const HelperRun& run);

// Compares two event lists record by record and key by key, so a failure
// names the event and the field.
void expectSameRecords(const Message& actual, const Message& expected);

}  // namespace eds_test
