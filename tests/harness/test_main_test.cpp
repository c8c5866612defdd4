#include <gtest/gtest.h>

#include "tests/support/child_process.h"

// A test whose suite's set-up failed fails, and says nothing CTest would
// take for a skip (which it counts as passed).
TEST(TestMain, SuiteSetUpFailureFailsItsTests)
{
    const auto result = test_support::run(SUITE_SET_UP_FAILURE, {SUITE_SET_UP_FAILURE});
    EXPECT_TRUE(result.status.exited);
    EXPECT_NE(result.status.code, 0);
    EXPECT_EQ(result.output.find("SKIPPED"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("the shared fixture did not come up"), std::string::npos) << result.output;
}
