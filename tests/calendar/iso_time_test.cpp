#include <gtest/gtest.h>

#include <cmath>

#include "calendar/iso_time.h"

namespace {

TEST(IsoFormatter, WritesUtcWithoutFractionalSeconds)
{
    const std::pair<double, const char*> cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {1774224000, "2026-03-23T00:00:00Z"},
        {1774224000.999, "2026-03-23T00:00:00Z"},
        {1709208000, "2024-02-29T12:00:00Z"},  // leap day
        {951782400, "2000-02-29T00:00:00Z"},   // leap day of a year divisible by 400
        {-0.5, "1969-12-31T23:59:59Z"},        // fractions drop towards the past
        {-86400, "1969-12-31T00:00:00Z"},
        {-2208988800, "1900-01-01T00:00:00Z"},
        {253402300799, "9999-12-31T23:59:59Z"},
        {253402300800, "10000-01-01T00:00:00Z"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(isoFormatter().stringFromDate(seconds), text) << seconds;
}

TEST(IsoFormatter, KnowsWhichDatesItCannotWrite)
{
    EXPECT_TRUE(IsoFormatter::canFormat(1e15));
    EXPECT_FALSE(IsoFormatter::canFormat(1e300));
    EXPECT_FALSE(IsoFormatter::canFormat(NAN));
    EXPECT_FALSE(IsoFormatter::canFormat(-INFINITY));
}

TEST(IsoFormatter, KnowsWhichDatesHaveFourDigitYears)
{
    const std::pair<double, bool> cases[] = {
        {-62135596800.5, false},  // 0000-12-31T23:59:59Z
        {-62135596800, true},     // 0001-01-01T00:00:00Z
        {0, true},
        {253402300799.9, true},  // 9999-12-31T23:59:59Z
        {253402300800, false},   // 10000-01-01T00:00:00Z
        {NAN, false},
        {INFINITY, false},
    };
    for (const auto& [seconds, inside] : cases) {
        EXPECT_EQ(IsoFormatter::inFourDigitYears(seconds), inside) << seconds;
        if (inside) {
            EXPECT_EQ(isoFormatter().stringFromDate(seconds).size(), 20u) << seconds;
        }
    }
}

TEST(IsoFormatter, IsOneFormatterForTheProcess) { EXPECT_EQ(&isoFormatter(), &isoFormatter()); }

}  // namespace
