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

Message replyOf(const HelperRun& run)
{
    EXPECT_TRUE(run.status.exited && run.status.code == 0)
        << "exited " << run.status.exited << " with " << run.status.code;
    EXPECT_EQ(run.errors, "");
    if (run.output.empty() || run.output.back() != '\n' || run.output.find('\n') != run.output.size() - 1) {
        ADD_FAILURE() << "not one line: '" << run.output << "'";
        return Message();
    }
    return Message::parse(run.output);
}

void expectSameRecords(const Message& actual, const Message& expected)
{
    ASSERT_TRUE(actual.is_array()) << actual;
    ASSERT_TRUE(expected.is_array()) << expected;
    ASSERT_EQ(actual.size(), expected.size()) << actual.dump(1) << "\nexpected\n" << expected.dump(1);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& want = expected[i];
        const auto& got = actual[i];
        SCOPED_TRACE("record " + std::to_string(i) + " (" + want.value("id", "?") + ")");
        for (const auto& [key, value] : want.items()) {
            ASSERT_TRUE(got.contains(key)) << "missing " << key;
            EXPECT_EQ(got[key], value) << key;
        }
        for (const auto& [key, value] : got.items()) EXPECT_TRUE(want.contains(key)) << "unexpected " << key;
    }
}

}  // namespace eds_test
