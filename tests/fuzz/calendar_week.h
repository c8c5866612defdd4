#pragma once
// The week the calendar fuzz targets read their inputs over, on a local
// clock that changes to summer time inside it.

#include <cstdlib>

namespace fuzz_test {

inline constexpr double WEEK_START = 1774224000;  // 2026-03-23T00:00:00Z
inline constexpr double WEEK_END = WEEK_START + 7 * 86400;

// Sets the local zone, once, before the first input is read.
inline void useBerlinClock()
{
    static const bool set = ::setenv("TZ", "Europe/Berlin", 1) == 0;
    (void)set;
}

}  // namespace fuzz_test
