#pragma once
// A test that needs something the machine may lack (a program, a privilege):
// inside the test command (scripts/test.sh sets TALVENOR_REQUIRE_PREREQUISITES,
// having installed what the tests need and running as root) its absence
// fails the test, as a skip there would count as a pass; elsewhere the test
// is skipped, with the reason.

#include <gtest/gtest.h>

#include <cstdlib>

#define TALVENOR_REQUIRE_PREREQUISITE(condition, reason) \
    do { \
        if (!(condition)) { \
            if (std::getenv("TALVENOR_REQUIRE_PREREQUISITES") != nullptr) FAIL() << (reason); \
            GTEST_SKIP() << (reason); \
        } \
    } while (false)
