#include "platform/linux/calendar/window_prefilter.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace linux_calendar {
namespace {

using Day = std::int64_t;  // days since 1970-01-01
constexpr Day UNBOUNDED = std::numeric_limits<Day>::max() / 2;
// Wider than any zone offset, so a date can be compared with the UTC window.
constexpr Day MARGIN_DAYS = 2;

bool startsWithNoCase(std::string_view line, std::string_view word)
{
    if (line.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = line[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != word[i]) return false;
    }
    return true;
}

// The line names the property: its name followed by parameters or the value.
bool isProperty(std::string_view line, std::string_view name)
{
    return startsWithNoCase(line, name) && line.size() > name.size() &&
           (line[name.size()] == ';' || line[name.size()] == ':');
}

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

// What the look found in one VEVENT.
struct EventDates {
    std::optional<Day> start;
    std::optional<Day> end;
    std::optional<Day> until;
    bool repeats = false;
    bool unsettled = false;  // something only the parser can judge

    void take(std::string_view line)
    {
        if (isProperty(line, "DTSTART")) {
            start = valueDay(line);
            if (!start) unsettled = true;
        } else if (isProperty(line, "DTEND")) {
            end = valueDay(line);
            if (!end) unsettled = true;
        } else if (isProperty(line, "RRULE")) {
            repeats = true;
            takeRule(line);
        } else if (isProperty(line, "DURATION") || isProperty(line, "RDATE") || isProperty(line, "EXRULE")) {
            unsettled = true;
        }
    }

    void takeRule(std::string_view line)
    {
        // One rule with an UNTIL bounds the series; anything else does not.
        auto at = line.find("UNTIL=");
        auto untilDay = at == std::string_view::npos ? std::nullopt : dayAt(line.substr(at + 6));
        if (!untilDay || until) {
            unsettled = true;
        } else {
            until = untilDay;
        }
    }

    bool mayTouch(Day fromDay, Day toDay) const
    {
        if (unsettled || !start) return true;
        const Day length = end ? std::max<Day>(*end - *start, 0) : 1;
        const Day lastEnd = repeats ? (until ? *until + length : UNBOUNDED) : *start + length;
        return *start <= toDay + MARGIN_DAYS && lastEnd >= fromDay - MARGIN_DAYS;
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
    bool inEvent = false;
    EventDates event;
    int nested = 0;  // components inside the current VEVENT, such as alarms
    while (!text.empty()) {
        auto newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == ' ' || line[0] == '\t') continue;  // folded continuation

        if (!inEvent) {
            if (startsWithNoCase(line, "BEGIN:VEVENT")) {
                inEvent = true;
                event = EventDates{};
                nested = 0;
            }
        } else if (startsWithNoCase(line, "BEGIN:")) {
            ++nested;
        } else if (startsWithNoCase(line, "END:")) {
            if (nested > 0) {
                --nested;
                continue;
            }
            if (event.mayTouch(fromDay, toDay)) return true;
            inEvent = false;
        } else if (nested == 0) {
            event.take(line);
        }
    }
    // A VEVENT cut off before its end is still one the parser may read.
    return inEvent && event.mayTouch(fromDay, toDay);
}

}  // namespace linux_calendar
