#pragma once
// A child process for process-level tests: started with arguments and extra
// environment, its standard output optionally captured, its exit awaited with
// a time limit.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

struct ExitStatus {
    bool exited = false;  // false: ended by a signal
    int code = -1;        // exit status, or the signal number
};

class ChildProcess {
public:
    // Starts program with the given arguments (argv[0] is the program). With
    // captureOutput the child's standard output is a pipe read by readLine.
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& environment = {}, bool captureOutput = false);
    ~ChildProcess();  // kills the child if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return childPid; }
    std::optional<ExitStatus> wait(std::chrono::milliseconds timeout);
    // One line of standard output without its line feed; nothing at
    // end-of-file or when the time runs out.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);
    std::string readAll(std::chrono::milliseconds timeout);  // until end-of-file
    void kill(int signal);
    void closeOutput();  // the reader of the child's standard output goes away

private:
    pid_t childPid = -1;
    int outputPipe = -1;
    std::string unread;
    std::optional<ExitStatus> exitStatus;
};

// Runs a program to its end and returns its status and standard output.
struct RunResult {
    ExitStatus status;
    std::string output;
};
RunResult run(const std::string& program, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& environment = {},
              std::chrono::milliseconds timeout = std::chrono::seconds(20));

}  // namespace test_support
