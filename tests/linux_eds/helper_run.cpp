#include "tests/linux_eds/helper_run.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/support/temp_folder.h"

namespace eds_test {

HelperRun runHelper(const std::vector<std::string>& arguments, std::map<std::string, std::string> environment)
{
    test_support::TempFolder scratch;
    const std::string errorsFile = scratch / "stderr";
    // The shell only sends standard error to a file, then becomes the helper.
    std::vector<std::string> command = {"/bin/sh",       "-c",        "exec \"$@\" 2>\"$EDS_TEST_STDERR\"", "sh",
                                        TALVENOR_HELPER, "--calendar"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    environment.emplace("TZ", "Asia/Tokyo");
    environment.emplace("LC_ALL", "C");
    environment["EDS_TEST_STDERR"] = errorsFile;
    // Only sanitizer builds read it: the client libraries' process-long data.
    environment.emplace("LSAN_OPTIONS", std::string("suppressions=") + LSAN_SUPPRESSIONS + ":print_suppressions=0");
    // Only the threaded build reads it: the uninstrumented client libraries.
    const char* threadOptions = std::getenv("TSAN_OPTIONS");
    environment.emplace("TSAN_OPTIONS", std::string(threadOptions ? threadOptions : "") +
                                            ":report_mutex_bugs=0:suppressions=" + TSAN_SUPPRESSIONS);
    const auto started = std::chrono::steady_clock::now();
    auto result = test_support::run("/bin/sh", command, environment, std::chrono::seconds(60));
    HelperRun run{result.status, result.output, {}, {}};
    run.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    std::ifstream in(errorsFile, std::ios::binary);
    std::stringstream errors;
    errors << in.rdbuf();
    run.errors = errors.str();
    return run;
}

}  // namespace eds_test
