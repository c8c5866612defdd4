#pragma once
// The operands of the events question: two times in milliseconds since
// 1970-01-01T00:00:00 UTC that must form a window of at most seven days.

#include <optional>
#include <string>

#include "platform/calendar.h"

// The operand as a double, when the whole operand is one number in the C
// library's strtod syntax of the C locale (whatever the user's locale): no
// leading white space, nothing after the number.
std::optional<double> parseMilliseconds(const std::string& operand);

struct TimeWindow {
    platform::Date from;  // seconds
    platform::Date to;
};

// start must lie strictly before end, at most 604 800 000 ms (seven days)
// earlier; NaN and infinite windows never pass.
std::optional<TimeWindow> windowBetween(double startMilliseconds, double endMilliseconds);

// Both operands parsed, then the window rule.
std::optional<TimeWindow> windowFromOperands(const std::string& start, const std::string& end);
