// The two operands of the events question and the window rule: the input is
// the start operand, a newline, and the end operand (each cut at its first
// NUL, as a command-line argument would be).
//
// Checks that an operand is accepted exactly when it is one whole number in
// the C library's syntax (no leading white space, nothing after it) with the
// value strtod gives, that a window passes exactly when start < end and the
// span is at most seven days, and that the window's instants are written by
// the ISO formatter exactly when it says it can.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calendar/iso_time.h"
#include "calendar/time_window.h"

namespace {

std::string operandFrom(const std::string& text) { return text.substr(0, text.find('\0')); }

bool sameDouble(double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }

void check(bool condition)
{
    if (!condition) std::abort();
}

// The fuzzer runs in the "C" locale, so plain strtod has the operand syntax.
void checkOperand(const std::string& operand)
{
    const auto parsed = parseMilliseconds(operand);
    char* end = nullptr;
    const double value = std::strtod(operand.c_str(), &end);
    const bool whole = !operand.empty() && !std::isspace(static_cast<unsigned char>(operand[0])) &&
                       end == operand.c_str() + operand.size();
    check(parsed.has_value() == whole);
    if (parsed) check(sameDouble(*parsed, value));
}

void checkFormatting(double instant)
{
    const std::string text = isoFormatter().stringFromDate(instant);
    check(text.empty() != IsoFormatter::canFormat(instant));
    if (!text.empty()) check(text.back() == 'Z' && text.size() >= 20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto newline = input.find('\n');
    const std::string start = operandFrom(input.substr(0, newline));
    const std::string end = newline == std::string::npos ? std::string() : operandFrom(input.substr(newline + 1));
    checkOperand(start);
    checkOperand(end);

    const auto window = windowFromOperands(start, end);
    const auto startValue = parseMilliseconds(start);
    const auto endValue = parseMilliseconds(end);
    const bool rulePasses = startValue && endValue && *startValue < *endValue && *endValue - *startValue <= 604800000.0;
    check(window.has_value() == rulePasses);
    if (window) {
        check(sameDouble(window->from, *startValue / 1000) && sameDouble(window->to, *endValue / 1000));
        check(std::isfinite(window->from) && std::isfinite(window->to) && window->from <= window->to);
        checkFormatting(window->from);
        checkFormatting(window->to);
    }
    // The rule on its own, over the raw bits of the input as two doubles.
    if (size >= 16) {
        double a, b;
        std::memcpy(&a, data, 8);
        std::memcpy(&b, data + 8, 8);
        const auto raw = windowBetween(a, b);
        check(raw.has_value() == (a < b && b - a <= 604800000.0));
        if (raw) {
            checkFormatting(raw->from);
            checkFormatting(raw->to);
        }
    }
    return 0;
}
