// A suite whose shared set-up fails, as one whose private server never
// starts does.

#include <gtest/gtest.h>

#include <stdexcept>

class SetUpFails : public testing::Test {
protected:
    static void SetUpTestSuite() { throw std::runtime_error("the shared fixture did not come up"); }
};

TEST_F(SetUpFails, WouldPassOnItsOwn) { SUCCEED(); }
