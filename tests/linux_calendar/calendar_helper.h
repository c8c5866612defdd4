#pragma once
// Runs the shipped helper in calendar mode over a private calendar store in
// a temporary folder, and reads its one reply line.

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/util/message.h"
#include "tests/support/child_process.h"

namespace calendar_test {

// The window most fixtures are written for: Monday 2026-03-23 00:00 UTC to
// the following Monday, in milliseconds.
inline constexpr const char* WEEK_START = "1774224000000";
inline constexpr const char* WEEK_END = "1774828800000";

struct HelperRun {
    test_support::ExitStatus status;
    std::string output;
    std::string errors;  // what the helper wrote to standard error
    std::chrono::milliseconds elapsed{};
};

class CalendarHome {
public:
    CalendarHome();  // a fresh temporary home; no calendar store yet
    ~CalendarHome();
    CalendarHome(const CalendarHome&) = delete;
    CalendarHome& operator=(const CalendarHome&) = delete;

    const std::filesystem::path& root() const { return rootFolder; }
    std::filesystem::path dataHome() const { return rootFolder / "data"; }
    std::filesystem::path store() const { return dataHome() / "calendars"; }

    // Creates the store and copies the calendars of a fixture into it.
    void addFixture(const std::string& name) const;
    // Lets every user read the home, so an unprivileged helper can.
    void openToEveryone() const;

    // The helper with "--calendar" and the arguments, its data home here,
    // and the given time zone and locale.
    HelperRun run(const std::vector<std::string>& arguments, const std::string& timeZone = "UTC",
                  const std::string& locale = "C", bool unprivileged = false) const;

private:
    std::filesystem::path rootFolder;
};

// The one line the helper wrote, parsed; fails the test unless the output
// is exactly one line.
Message replyOf(const HelperRun& run);

// Compares two lists of records key by key, so a failure names the event
// and the field.
void expectRecords(const Message& actual, const Message& expected);

// Whether an unprivileged run is possible: as root, the helper is started
// through setpriv as the user nobody, who must be able to reach it.
bool canRunUnprivileged();

}  // namespace calendar_test
