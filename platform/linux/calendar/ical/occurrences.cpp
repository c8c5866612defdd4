#include "platform/linux/calendar/ical/occurrences.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/linux/calendar/ical/libical.h"

namespace platform::ical {
namespace {

// Steps one series may take of a query's steps. With the iterator set to
// start near the window only a rule with a COUNT that starts long before
// the window walks far.
constexpr long MAXIMUM_SERIES_STEPS = 20000;
// Slack for wall-clock times that a clock change makes ambiguous.
constexpr double CLOCK_CHANGE_SECONDS = 3600;
// How far past the window's end the iterator may search: a day, for the
// local clock's offset and its changes.
constexpr double SEARCH_HORIZON_SECONDS = 86400;

bool sameDay(const icaltimetype& a, const icaltimetype& b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

// An excluding time matches an occurrence at the same instant; a date
// matches every occurrence on that day.
bool matches(const Start& exclusion, const Start& occurrence)
{
    // A date-time that names an occurrence of an all-day series names its day,
    // on the clocks it was written for, whatever the local zone.
    if (exclusion.wallClock.is_date || occurrence.wallClock.is_date) {
        return sameDay(exclusion.wallClock, occurrence.wallClock);
    }
    return exclusion.instant == occurrence.instant;
}

std::vector<Start> exclusions(icalcomponent* master, icalcomponent* calendar)
{
    std::vector<Start> excluded;
    for (icalproperty* property = libical::icalcomponent_get_first_property(master, ICAL_EXDATE_PROPERTY); property;
         property = libical::icalcomponent_get_next_property(master, ICAL_EXDATE_PROPERTY)) {
        if (auto start = startOf(property, libical::icalproperty_get_exdate(property), calendar)) {
            excluded.push_back(*start);
        }
    }
    return excluded;
}

// The rule's UNTIL as a floating time of the start's frame, so the iterator
// compares like with like.
icalrecurrencetype ruleInFrame(icalrecurrencetype rule, const Start& start)
{
    if (!libical::icaltime_is_null_time(rule.until) && !rule.until.is_date && libical::icaltime_is_utc(rule.until)) {
        icaltimetype until = rule.until;
        until.zone = nullptr;
        if (auto instant = TimeFrame::utc().instant(until)) rule.until = start.frame.wallClock(*instant);
    }
    return rule;
}

icaltimetype wallClockNear(const Start& start, platform::Date instant)
{
    icaltimetype near = start.frame.wallClock(instant);
    if (start.wallClock.is_date) {
        near.is_date = 1;
        near.hour = near.minute = near.second = 0;
    }
    return near;
}

// The iterator searches for the next occurrence until it finds one or
// passes the rule's UNTIL; a rule that rarely or never matches (the last
// Sunday of an hourly rule, the 30th of February) would have it search for
// centuries. An UNTIL just past the window bounds every search.
void endSearchAfter(icalrecurrencetype& rule, const Start& first, platform::Date to)
{
    const icaltimetype horizon = wallClockNear(first, to + SEARCH_HORIZON_SECONDS);
    if (libical::icaltime_is_null_time(rule.until) || libical::icaltime_compare(horizon, rule.until) < 0) {
        rule.until = horizon;
    }
}

double unitSeconds(icalrecurrencetype_frequency frequency)
{
    switch (frequency) {
    case ICAL_SECONDLY_RECURRENCE: return 1;
    case ICAL_MINUTELY_RECURRENCE: return 60;
    case ICAL_HOURLY_RECURRENCE: return 3600;
    case ICAL_DAILY_RECURRENCE: return 86400;
    case ICAL_WEEKLY_RECURRENCE: return 7 * 86400;
    case ICAL_MONTHLY_RECURRENCE: return 28 * 86400;
    default: return 365 * 86400;
    }
}

bool hasPart(const short* part) { return part[0] != ICAL_RECURRENCE_ARRAY_MAX; }

// Any BY part other than BYDAY.
bool hasPartBesidesDays(const icalrecurrencetype& rule)
{
    return hasPart(rule.by_second) || hasPart(rule.by_minute) || hasPart(rule.by_hour) || hasPart(rule.by_month_day) ||
           hasPart(rule.by_year_day) || hasPart(rule.by_week_no) || hasPart(rule.by_month) || hasPart(rule.by_set_pos);
}

// A rule with BY parts may pass many of its frequency's units between two
// occurrences, each costing the iterator time but no step: the units it
// may pass from where it starts to the window's end.
long searchedUnits(const icalrecurrencetype& rule, platform::Date from, platform::Date to)
{
    if (!hasPart(rule.by_day) && !hasPartBesidesDays(rule)) return 0;
    const double units =
        (to + SEARCH_HORIZON_SECONDS - from) / unitSeconds(rule.freq) / std::max(rule.interval, short{1});
    return units > 1e12 ? 1000000000000L : static_cast<long>(std::max(units, 0.0));
}

// A rule with a COUNT and no BY parts (or, weekly, only weekdays) repeats
// the same pattern every period, so the occurrences before the window can
// be skipped by whole periods instead of walked: the iterator then starts
// at a later occurrence with the COUNT less the skipped ones. Periods are
// counted on the wall clock, as the iterator steps. Whether the start
// itself is an occurrence of the pattern matters: only then does shifting
// it by whole periods keep the pattern.
struct Jump {
    icaltimetype start;
    long skipped = 0;
};

std::optional<Jump> jumpTowards(const icalrecurrencetype& rule, const Start& first, platform::Date searchFrom)
{
    if (rule.count <= 0 || rule.interval < 1 || rule.freq == ICAL_MONTHLY_RECURRENCE ||
        rule.freq == ICAL_YEARLY_RECURRENCE || rule.freq == ICAL_NO_RECURRENCE) {
        return std::nullopt;
    }
    if (hasPartBesidesDays(rule)) return std::nullopt;
    long perPeriod = 1;
    if (hasPart(rule.by_day)) {
        if (rule.freq != ICAL_WEEKLY_RECURRENCE) return std::nullopt;
        perPeriod = 0;
        bool startMatches = false;
        const int startWeekday = libical::icaltime_day_of_week(first.wallClock);  // 1 Sunday .. 7 Saturday
        for (int i = 0; i < ICAL_BY_DAY_SIZE && rule.by_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
            if (rule.by_day[i] < 1 || rule.by_day[i] > 7) return std::nullopt;  // an ordinal
            for (int j = 0; j < i; ++j) {
                if (rule.by_day[j] == rule.by_day[i]) return std::nullopt;
            }
            startMatches = startMatches || rule.by_day[i] == startWeekday;
            ++perPeriod;
        }
        if (!startMatches) return std::nullopt;
    }
    const double periodSeconds = unitSeconds(rule.freq) * rule.interval;
    icaltimetype searchWall = wallClockNear(first, searchFrom);
    icaltimetype startWall = first.wallClock;
    if (rule.freq == ICAL_DAILY_RECURRENCE || rule.freq == ICAL_WEEKLY_RECURRENCE) {
        startWall.is_date = searchWall.is_date = 1;  // whole days
    }
    const double seconds =
        static_cast<double>(libical::icaltime_as_timet(searchWall) - libical::icaltime_as_timet(startWall));
    if (!(seconds >= periodSeconds)) return std::nullopt;
    const double periods = std::floor(seconds / periodSeconds);
    if (periods * perPeriod >= rule.count) return Jump{libical::icaltime_null_time(), rule.count};
    Jump jump{first.wallClock, static_cast<long>(periods) * perPeriod};
    const double shift = periods * periodSeconds;
    const double days = std::floor(shift / 86400);
    libical::icaltime_adjust(&jump.start, static_cast<int>(days), 0, 0, static_cast<int>(shift - days * 86400));
    return jump;
}

// A rule whose months have none of its days (the 30th of February, the
// 31st of April) never occurs; the library would search for centuries.
bool neverOccurs(const icalrecurrencetype& rule)
{
    if (!hasPart(rule.by_month) || !hasPart(rule.by_month_day)) return false;
    constexpr int LONGEST[] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int m = 0; m < ICAL_BY_MONTH_SIZE && rule.by_month[m] != ICAL_RECURRENCE_ARRAY_MAX; ++m) {
        const int month = rule.by_month[m];
        if (month < 1 || month > 12) return false;  // a leap month of another calendar: left to the library
        for (int d = 0; d < ICAL_BY_MONTHDAY_SIZE && rule.by_month_day[d] != ICAL_RECURRENCE_ARRAY_MAX; ++d) {
            const int day = rule.by_month_day[d] < 0 ? -rule.by_month_day[d] : rule.by_month_day[d];
            if (day >= 1 && day <= LONGEST[month]) return false;
        }
    }
    return true;
}

void addRuleStarts(icalrecurrencetype rule, const EventTiming& timing, platform::Date from, platform::Date to,
                   long& steps, std::vector<Start>& starts)
{
    const Start& first = timing.start;
    // Skip the occurrences that end before the window.
    const platform::Date searchFrom = from - timing.reachSeconds() - CLOCK_CHANGE_SECONDS;
    if (neverOccurs(rule)) return;
    rule = ruleInFrame(rule, first);
    icaltimetype iteratorStart = first.wallClock;
    platform::Date searchedFrom = first.instant;
    if (rule.count > 0) {
        if (auto jump = jumpTowards(rule, first, searchFrom)) {
            if (jump->skipped >= rule.count) return;
            rule.count -= jump->skipped;
            iteratorStart = jump->start;
            searchedFrom = first.frame.instant(jump->start).value_or(first.instant);
        }
    } else if (searchFrom > first.instant) {
        searchedFrom = searchFrom;
    }
    endSearchAfter(rule, first, to);
    const long units = searchedUnits(rule, searchedFrom, to);
    if (units > steps) {
        steps = 0;  // a rule the iterator cannot step through cheaply is left out
        return;
    }
    steps -= units;
    icalrecur_iterator* iterator = libical::icalrecur_iterator_new(rule, iteratorStart);
    if (!iterator) return;
    if (rule.count == 0 && searchFrom > first.instant) {
        libical::icalrecur_iterator_set_start(iterator, wallClockNear(first, searchFrom));
    }
    for (; steps > 0; --steps) {
        const icaltimetype next = libical::icalrecur_iterator_next(iterator);
        if (libical::icaltime_is_null_time(next)) break;
        auto instant = first.frame.instant(next);
        if (!instant) continue;
        if (*instant >= to) break;
        Start start{next, first.frame, *instant, std::nullopt};
        if (touchesWindow(start.instant, timing.endOf(start), from, to)) starts.push_back(start);
        if (starts.size() > 2 * MAXIMUM_OCCURRENCES_PER_SERIES) break;
    }
    libical::icalrecur_iterator_free(iterator);
}

// A period gives its end, or its start and a duration.
std::optional<platform::Date> periodEnd(icalproperty* property, const icalperiodtype& period, const Start& start,
                                        icalcomponent* calendar)
{
    if (!libical::icaltime_is_null_time(period.end)) {
        if (auto end = startOf(property, period.end, calendar)) return end->instant;
        return std::nullopt;
    }
    // A period ending past the years a calendar can write has no end of
    // its own.
    if (!libical::icaldurationtype_is_null_duration(period.duration)) return endAfter(start, lengthOf(period.duration));
    return std::nullopt;
}

void addDateStarts(icalcomponent* master, icalcomponent* calendar, const EventTiming& timing, platform::Date from,
                   platform::Date to, std::vector<Start>& starts)
{
    for (icalproperty* property = libical::icalcomponent_get_first_property(master, ICAL_RDATE_PROPERTY); property;
         property = libical::icalcomponent_get_next_property(master, ICAL_RDATE_PROPERTY)) {
        const icaldatetimeperiodtype value = libical::icalproperty_get_rdate(property);
        const bool period = libical::icaltime_is_null_time(value.time);
        auto start = startOf(property, period ? value.period.start : value.time, calendar);
        if (!start) continue;
        if (period) start->end = periodEnd(property, value.period, *start, calendar);
        if (touchesWindow(start->instant, timing.endOf(*start), from, to)) starts.push_back(*start);
    }
}

}  // namespace

std::vector<Start> occurrencesInWindow(icalcomponent* master, icalcomponent* calendar, const EventTiming& timing,
                                       const Replaced& replaced, platform::Date from, platform::Date to,
                                       RuleSteps& steps)
{
    std::vector<Start> starts;
    long seriesSteps = std::min(steps.left, MAXIMUM_SERIES_STEPS);
    const long granted = seriesSteps;
    if (touchesWindow(timing.start.instant, timing.endOf(timing.start), from, to)) starts.push_back(timing.start);
    for (icalproperty* property = libical::icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY); property;
         property = libical::icalcomponent_get_next_property(master, ICAL_RRULE_PROPERTY)) {
        const icalrecurrencetype rule = libical::icalproperty_get_rrule(property);
        if (rule.freq != ICAL_NO_RECURRENCE) addRuleStarts(rule, timing, from, to, seriesSteps, starts);
    }
    steps.left -= granted - seriesSteps;
    addDateStarts(master, calendar, timing, from, to, starts);

    std::stable_sort(starts.begin(), starts.end(),
                     [](const Start& a, const Start& b) { return a.instant < b.instant; });
    starts.erase(std::unique(starts.begin(), starts.end(),
                             [](const Start& a, const Start& b) { return a.instant == b.instant; }),
                 starts.end());
    const auto excluded = exclusions(master, calendar);
    std::erase_if(starts, [&](const Start& start) {
        auto matchesStart = [&](const Start& other) { return matches(other, start); };
        return std::any_of(excluded.begin(), excluded.end(), matchesStart) ||
               std::any_of(replaced.starts.begin(), replaced.starts.end(), matchesStart);
    });
    if (starts.size() > MAXIMUM_OCCURRENCES_PER_SERIES) {
        starts.erase(starts.begin() + MAXIMUM_OCCURRENCES_PER_SERIES, starts.end());
    }
    return starts;
}

}  // namespace platform::ical
