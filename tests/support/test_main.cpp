// The test programs' main: GoogleTest's own, except that a test whose
// suite's set-up failed fails. GoogleTest reports such a test as skipped,
// and CTest counts a skipped test as passed, so a suite whose shared
// fixture (a private Akonadi, say) never came up would pass unseen.
//
// In a static library, this object is linked only into programs that define
// no main of their own.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

class SuiteSetUpFailureFails : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo& test) override
    {
        const testing::TestSuite* suite = testing::UnitTest::GetInstance()->current_test_suite();
        if (suite == nullptr || !suite->ad_hoc_test_result().Failed()) return;
        // Before the printer, which would report the test as skipped; the
        // failure itself is already printed above.
        std::printf("[  FAILED  ] %s.%s: the suite's set-up failed\n", test.test_suite_name(), test.name());
        std::fflush(stdout);
        std::_Exit(1);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    testing::TestEventListener* printer = listeners.Release(listeners.default_result_printer());
    listeners.Append(new SuiteSetUpFailureFails);
    if (printer != nullptr) listeners.Append(printer);
    return RUN_ALL_TESTS();
}
