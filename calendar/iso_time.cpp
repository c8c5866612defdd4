#include "calendar/iso_time.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

constexpr double LARGEST_WRITABLE_SECONDS = 9.0e15;
constexpr double FIRST_FOUR_DIGIT_SECOND = -62135596800;  // 0001-01-01T00:00:00Z
constexpr double FIRST_FIVE_DIGIT_SECOND = 253402300800;  // 10000-01-01T00:00:00Z
constexpr std::int64_t SECONDS_PER_DAY = 86400;

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// Proleptic Gregorian date of a day count since 1970-01-01.
CivilDate civilFromDays(std::int64_t days)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const unsigned month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

}  // namespace

bool IsoFormatter::canFormat(platform::Date date)
{
    return std::isfinite(date) && std::fabs(date) <= LARGEST_WRITABLE_SECONDS;
}

bool IsoFormatter::inFourDigitYears(platform::Date date)
{
    return date >= FIRST_FOUR_DIGIT_SECOND && date < FIRST_FIVE_DIGIT_SECOND;
}

std::string IsoFormatter::stringFromDate(platform::Date date) const
{
    if (!canFormat(date)) return {};
    const auto seconds = static_cast<std::int64_t>(std::floor(date));
    std::int64_t days = seconds / SECONDS_PER_DAY;
    std::int64_t secondOfDay = seconds % SECONDS_PER_DAY;
    if (secondOfDay < 0) {
        secondOfDay += SECONDS_PER_DAY;
        --days;
    }
    const CivilDate civil = civilFromDays(days);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02d:%02d:%02dZ", static_cast<long long>(civil.year),
                  civil.month, civil.day, static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
                  static_cast<int>(secondOfDay % 60));
    return text;
}

const IsoFormatter& isoFormatter()
{
    static const IsoFormatter formatter;
    return formatter;
}
