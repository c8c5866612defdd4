#include "calendar/time_window.h"

#include <locale.h>

#include <cstdlib>

namespace {

constexpr double SEVEN_DAYS_MILLISECONDS = 604800000;

locale_t cLocale()
{
    // Kept for the life of the process.
    static locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

std::optional<double> parseMilliseconds(const std::string& operand)
{
    // strtod would skip leading white space; an operand starting with it is
    // not a number.
    if (operand.empty() || isSpace(operand.front())) return std::nullopt;
    char* end = nullptr;
    double value = strtod_l(operand.c_str(), &end, cLocale());
    // Out-of-range values still have strtod's syntax; they come back as
    // infinities or zero and the window rule judges them.
    if (end == operand.c_str() || end != operand.c_str() + operand.size()) return std::nullopt;
    return value;
}

std::optional<TimeWindow> windowBetween(double startMilliseconds, double endMilliseconds)
{
    if (!(startMilliseconds < endMilliseconds)) return std::nullopt;
    if (!(endMilliseconds - startMilliseconds <= SEVEN_DAYS_MILLISECONDS)) return std::nullopt;
    return TimeWindow{startMilliseconds / 1000, endMilliseconds / 1000};
}

std::optional<TimeWindow> windowFromOperands(const std::string& start, const std::string& end)
{
    auto startMilliseconds = parseMilliseconds(start);
    if (!startMilliseconds) return std::nullopt;
    auto endMilliseconds = parseMilliseconds(end);
    if (!endMilliseconds) return std::nullopt;
    return windowBetween(*startMilliseconds, *endMilliseconds);
}
