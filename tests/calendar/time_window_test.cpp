#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "calendar/time_window.h"

namespace {

struct OperandCase {
    const char* operand;
    std::optional<double> expected;  // nothing: rejected
};

class OperandSyntax : public testing::TestWithParam<OperandCase> {};

TEST_P(OperandSyntax, ParsesWholeNumbersInTheCLocaleSyntax)
{
    const auto& [operand, expected] = GetParam();
    auto parsed = parseMilliseconds(operand);
    ASSERT_EQ(parsed.has_value(), expected.has_value()) << '"' << operand << '"';
    if (expected) {
        EXPECT_EQ(*parsed, *expected) << operand;
    }
}

INSTANTIATE_TEST_SUITE_P(Operands, OperandSyntax,
                         testing::Values(OperandCase{"1000", 1000}, OperandCase{"1e3", 1000},
                                         OperandCase{"+12.5", 12.5}, OperandCase{"-86400000", -86400000},
                                         OperandCase{"1774224000000.75", 1774224000000.75}, OperandCase{".5", 0.5},
                                         OperandCase{"0x10", 16}, OperandCase{"1E-3", 0.001},
                                         OperandCase{"", std::nullopt}, OperandCase{" 1000", std::nullopt},
                                         OperandCase{"\t1000", std::nullopt}, OperandCase{"\n1000", std::nullopt},
                                         OperandCase{"1000 ", std::nullopt}, OperandCase{"12abc", std::nullopt},
                                         OperandCase{"1,5", std::nullopt}, OperandCase{"abc", std::nullopt},
                                         OperandCase{"1e", std::nullopt}, OperandCase{"--1", std::nullopt}));

TEST(OperandSyntax, InfinityAndNanParse)
{
    for (const char* operand : {"inf", "-Infinity", "1e400"}) {
        auto parsed = parseMilliseconds(operand);
        ASSERT_TRUE(parsed) << operand;
        EXPECT_TRUE(std::isinf(*parsed)) << operand;
    }
    for (const char* operand : {"nan", "NAN(123)"}) {
        auto parsed = parseMilliseconds(operand);
        ASSERT_TRUE(parsed) << operand;
        EXPECT_TRUE(std::isnan(*parsed)) << operand;
    }
}

// The process locale must not change the syntax: a comma-decimal locale
// would make the plain library parser stop at the point.
TEST(OperandSyntax, CommaDecimalLocaleChangesNothing)
{
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string restore = previous ? previous : "C";
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "the de_DE.UTF-8 locale is missing; run scripts/install-comma-locale.sh";
    auto point = parseMilliseconds("1.5");
    auto comma = parseMilliseconds("1,5");
    auto window = windowFromOperands("0.5", "604800000.5");
    std::setlocale(LC_ALL, restore.c_str());

    ASSERT_TRUE(point);
    EXPECT_EQ(*point, 1.5);
    EXPECT_FALSE(comma);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->from, 0.0005);
}

struct WindowCase {
    double start;
    double end;
    bool passes;
};

class WindowRule : public testing::TestWithParam<WindowCase> {};

TEST_P(WindowRule, AcceptsOnlyForwardWindowsOfAtMostSevenDays)
{
    const auto& [start, end, passes] = GetParam();
    auto window = windowBetween(start, end);
    ASSERT_EQ(window.has_value(), passes) << start << " .. " << end;
    if (passes) {
        EXPECT_EQ(window->from, start / 1000);
        EXPECT_EQ(window->to, end / 1000);
    }
}

constexpr double INFINITE = std::numeric_limits<double>::infinity();
constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(Windows, WindowRule,
                         testing::Values(WindowCase{0, 604800000, true}, WindowCase{0, 604800001, false},
                                         WindowCase{1000, 1000, false}, WindowCase{2000, 1000, false},
                                         WindowCase{-86400000, -3600000, true},
                                         WindowCase{1774224000000.25, 1774224000001.5, true},
                                         WindowCase{0.5, 604800000.5, true}, WindowCase{NOT_A_NUMBER, 1000, false},
                                         WindowCase{0, NOT_A_NUMBER, false}, WindowCase{0, INFINITE, false},
                                         WindowCase{-INFINITE, 0, false}, WindowCase{-INFINITE, INFINITE, false},
                                         WindowCase{INFINITE, INFINITE, false}));

TEST(WindowFromOperands, NeedsBothOperandsToParse)
{
    EXPECT_TRUE(windowFromOperands("0", "604800000"));
    EXPECT_FALSE(windowFromOperands("0", "604800000 "));
    EXPECT_FALSE(windowFromOperands("x", "1000"));
    EXPECT_FALSE(windowFromOperands("nan", "1000"));
}

}  // namespace
