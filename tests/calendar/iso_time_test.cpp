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

TEST(IsoFormatter, IsOneFormatterForTheProcess) { EXPECT_EQ(&isoFormatter(), &isoFormatter()); }

}  // namespace
