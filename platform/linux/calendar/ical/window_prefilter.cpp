#include "platform/linux/calendar/ical/window_prefilter.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/calendar/ical/content_lines.h"

namespace platform::ical {
namespace {

using ical::afterName;
using ical::containsNoCase;
using ical::ContentLines;
using ical::equalNoCase;
using ical::propertyName;

using Day = std::int64_t;  // days since 1970-01-01
constexpr Day UNBOUNDED = std::numeric_limits<Day>::max() / 2;
// Wider than any zone offset a VTIMEZONE can state (up to 99:59:59), so a
// day can be compared with the UTC window.
constexpr Day MARGIN_DAYS = 5;
constexpr std::size_t DEEPEST_NESTING = 64;

// The line names the property (in any letter case), as the parser reads names.
bool isProperty(std::string_view line, std::string_view name) { return equalNoCase(propertyName(line), name); }

Day daysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<Day>(dayOfEra) - 719468;
}

// The day of eight digits YYYYMMDD at the start of the text.
std::optional<Day> dayAt(std::string_view text)
{
    if (text.size() < 8) return std::nullopt;
    int digits[8];
    for (int i = 0; i < 8; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        digits[i] = text[i] - '0';
    }
    const int year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
    const unsigned month = static_cast<unsigned>(digits[4] * 10 + digits[5]);
    const unsigned day = static_cast<unsigned>(digits[6] * 10 + digits[7]);
    if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    return daysFromCivil(year, month, day);
}

// The day of a DTSTART or DTEND line: the value after the last colon.
std::optional<Day> valueDay(std::string_view line)
{
    auto colon = line.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    return dayAt(line.substr(colon + 1));
}

// The value of a property line: what follows the last colon.
std::string_view valueOf(std::string_view line)
{
    auto colon = line.rfind(':');
    return colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
}

// Longer than any real event (some three million years), short enough that
// no sum of parts overflows.
constexpr std::int64_t LONGEST_SECONDS = 100'000'000'000'000;

// The whole days a DURATION value such as "PT1H30M" or "P2W" reaches,
// rounded up; a negative duration reaches nothing.
std::optional<Day> durationDays(std::string_view value)
{
    if (value.empty()) return std::nullopt;
    const bool negative = value.front() == '-';
    if (value.front() == '-' || value.front() == '+') value.remove_prefix(1);
    if (value.empty() || value.front() != 'P') return std::nullopt;
    value.remove_prefix(1);
    std::int64_t seconds = 0;
    std::int64_t number = 0;
    bool digits = false;
    for (char c : value) {
        if (c >= '0' && c <= '9') {
            if (number > 100000000) return std::nullopt;
            number = number * 10 + (c - '0');
            digits = true;
            continue;
        }
        if (c == 'T' && !digits) continue;
        const std::int64_t unit = c == 'W'   ? 604800
                                  : c == 'D' ? 86400
                                  : c == 'H' ? 3600
                                  : c == 'M' ? 60
                                  : c == 'S' ? 1
                                             : 0;
        if (unit == 0 || !digits) return std::nullopt;
        seconds += number * unit;
        if (seconds > LONGEST_SECONDS) return std::nullopt;
        number = 0;
        digits = false;
    }
    if (digits) return std::nullopt;
    if (negative) return 0;
    return (seconds + 86399) / 86400;
}

// The parts of a rule, NAME=VALUE separated by ';', names in upper case.
// Nothing when a part is malformed or named twice: the parser may read such
// a rule in a way the look cannot foresee. An empty part with more after it
// is malformed too: the parser stops reading the rule there, so a COUNT or
// UNTIL beyond it does not bound the series.
std::optional<std::map<std::string, std::string_view>> ruleParts(std::string_view rule)
{
    std::map<std::string, std::string_view> parts;
    while (!rule.empty()) {
        const auto semicolon = rule.find(';');
        const std::string_view part = rule.substr(0, semicolon);
        rule = semicolon == std::string_view::npos ? std::string_view() : rule.substr(semicolon + 1);
        if (part.empty()) {
            if (!rule.empty()) return std::nullopt;
            continue;
        }
        const auto equals = part.find('=');
        if (equals == std::string_view::npos) return std::nullopt;
        std::string name(part.substr(0, equals));
        for (char& c : name) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        if (!parts.emplace(std::move(name), part.substr(equals + 1)).second) return std::nullopt;
    }
    return parts;
}

// A number of plain digits.
std::optional<std::int64_t> ruleNumber(std::string_view digits)
{
    if (digits.empty() || digits.size() > 9) return std::nullopt;
    std::int64_t number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');
    }
    return number;
}

// How many days after its start a rule with a COUNT can last, for plain
// daily, weekly (also by weekday), monthly and yearly rules. Daily and
// weekly steps always yield an occurrence. A monthly rule on the 31st meets
// a month that has one at least every 12 steps, a yearly rule on 29
// February a leap year at least every 16; the spans allow for that.
std::optional<Day> countedRuleDays(const std::map<std::string, std::string_view>& parts)
{
    auto count = ruleNumber(parts.at("COUNT"));
    if (!count) return std::nullopt;
    std::int64_t interval = 1;
    if (auto found = parts.find("INTERVAL"); found != parts.end()) {
        auto number = ruleNumber(found->second);
        if (!number || *number < 1) return std::nullopt;
        interval = *number;
    }
    auto frequency = parts.find("FREQ");
    if (frequency == parts.end()) return std::nullopt;
    const bool weekly = equalNoCase(frequency->second, "WEEKLY");
    for (const auto& [name, value] : parts) {
        if (name == "FREQ" || name == "COUNT" || name == "INTERVAL" || name == "WKST") continue;
        if (name == "BYDAY" && weekly) continue;
        return std::nullopt;  // a part that limits or moves the steps
    }
    Day daysPerStep = 0;
    if (equalNoCase(frequency->second, "DAILY")) daysPerStep = 1;
    if (weekly) daysPerStep = 7;
    if (equalNoCase(frequency->second, "MONTHLY")) daysPerStep = 12 * 31;
    if (equalNoCase(frequency->second, "YEARLY")) daysPerStep = 16 * 366;
    if (daysPerStep == 0) return std::nullopt;
    const std::int64_t steps = *count * interval;              // at most nine digits each
    if (steps > UNBOUNDED / daysPerStep) return std::nullopt;  // no bound worth the name
    return steps * daysPerStep + 7;
}

// What the look found in one VEVENT.
struct EventDates {
    std::optional<Day> start;
    std::optional<Day> end;
    std::optional<Day> length;       // from DURATION, rounded up
    std::optional<Day> until;        // from the rule's UNTIL
    std::optional<Day> countedSpan;  // from the rule's COUNT, when it bounds the series
    int rules = 0;
    bool unsettled = false;  // something only the parser can judge

    int starts = 0, ends = 0, lengths = 0;

    // The parser takes the first of each; a second one is left to it.
    void take(std::string_view line)
    {
        if (isProperty(line, "DTSTART")) {
            start = valueDay(line);
            if (!start || starts++ > 0) unsettled = true;
        } else if (isProperty(line, "DTEND")) {
            end = valueDay(line);
            if (!end || ends++ > 0) unsettled = true;
        } else if (isProperty(line, "DURATION")) {
            length = durationDays(valueOf(line));
            if (!length || lengths++ > 0) unsettled = true;
        } else if (isProperty(line, "RRULE")) {
            takeRule(valueOf(line));
        } else if (isProperty(line, "RDATE") || isProperty(line, "EXRULE")) {
            unsettled = true;
        }
    }

    void takeRule(std::string_view rule)
    {
        // A series of one rule ends with its UNTIL, or after COUNT steps when
        // every step of the rule's frequency yields an occurrence.
        if (rules++ > 0) {
            unsettled = true;
            return;
        }
        auto parts = ruleParts(rule);
        if (!parts) {
            unsettled = true;
            return;
        }
        const bool hasUntil = parts->contains("UNTIL");
        const bool hasCount = parts->contains("COUNT");
        if (hasUntil && hasCount) {
            unsettled = true;
        } else if (hasUntil) {
            until = dayAt(parts->at("UNTIL"));
            if (!until) unsettled = true;
        } else if (hasCount) {
            countedSpan = countedRuleDays(*parts);
        }
    }

    bool mayTouch(Day fromDay, Day toDay) const
    {
        if (unsettled || !start) return true;
        const Day eventLength = end ? std::max<Day>(*end - *start, 0) : length.value_or(1);
        // The start itself is an occurrence, even past an early UNTIL.
        Day lastStart = *start;
        if (rules > 0) lastStart = std::max(*start, until ? *until : countedSpan ? *start + *countedSpan : UNBOUNDED);
        return *start <= toDay + MARGIN_DAYS && lastStart + eventLength >= fromDay - MARGIN_DAYS;
    }
};

Day dayOf(platform::Date date)
{
    if (std::isnan(date)) return 0;
    const double days = std::floor(date / 86400);
    if (days > static_cast<double>(UNBOUNDED)) return UNBOUNDED;
    if (days < -static_cast<double>(UNBOUNDED)) return -UNBOUNDED;
    return static_cast<Day>(days);
}

}  // namespace

bool mayTouchWindow(std::string_view text, platform::Date from, platform::Date to)
{
    const Day fromDay = dayOf(from);
    const Day toDay = dayOf(to);
    // The components open at the current line, innermost last, as the parser
    // nests them: a property belongs to the innermost one. Each that begins
    // something named VEVENT, however the parser spells it (BEGIN;VEVENT, or
    // an unknown name around it), is taken for an event, at any depth.
    struct Open {
        bool event = false;
        EventDates dates;
    };
    std::vector<Open> open;
    ContentLines lines(text);
    std::string_view line;
    while (lines.next(line)) {
        const std::string_view name = propertyName(line);
        if (equalNoCase(name, "BEGIN")) {
            // Deeper than any calendar application nests: the parser refuses
            // such a file at once, so it costs nothing to hand it over.
            if (open.size() == DEEPEST_NESTING) return true;
            open.push_back({containsNoCase(afterName(line), "VEVENT"), {}});
        } else if (equalNoCase(name, "END")) {
            if (open.empty()) continue;  // closes nothing
            const bool touches = open.back().event && open.back().dates.mayTouch(fromDay, toDay);
            open.pop_back();
            if (touches) return true;
        } else if (!open.empty() && open.back().event) {
            open.back().dates.take(line);
        }
    }
    // A VEVENT cut off before its end is still one the parser may read.
    for (const Open& component : open) {
        if (component.event && component.dates.mayTouch(fromDay, toDay)) return true;
    }
    return false;
}

}  // namespace platform::ical
