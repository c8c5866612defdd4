#include "platform/linux/calendar/occurrences.h"

#include <algorithm>
#include "platform/linux/calendar/libical.h"

namespace platform::vdir {
namespace {

// Steps one series may take of a query's steps. With the iterator set to
// start near the window only a rule with a COUNT that starts long before
// the window walks far.
constexpr long MAXIMUM_SERIES_STEPS = 50000;
// Slack for wall-clock times that a clock change makes ambiguous.
constexpr double CLOCK_CHANGE_SECONDS = 3600;

bool sameDay(const icaltimetype& a, const icaltimetype& b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

// An excluding time matches an occurrence at the same instant; a date
// matches every occurrence on that day.
bool matches(const Start& exclusion, const Start& occurrence)
{
    if (exclusion.wallClock.is_date) return sameDay(exclusion.wallClock, occurrence.wallClock);
    return exclusion.instant == occurrence.instant;
}

std::vector<Start> exclusions(icalcomponent* master, icalcomponent* calendar)
{
    std::vector<Start> excluded;
    for (icalproperty* property = libical::icalcomponent_get_first_property(master, ICAL_EXDATE_PROPERTY); property;
         property = libical::icalcomponent_get_next_property(master, ICAL_EXDATE_PROPERTY)) {
        if (auto start = startOf(property, libical::icalproperty_get_exdate(property), calendar))
            excluded.push_back(*start);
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

void addRuleStarts(icalrecurrencetype rule, const EventTiming& timing, platform::Date from, platform::Date to,
                   long& steps, std::vector<Start>& starts)
{
    const Start& first = timing.start;
    icalrecur_iterator* iterator = libical::icalrecur_iterator_new(ruleInFrame(rule, first), first.wallClock);
    if (!iterator) return;
    // Skip the occurrences that end before the window; a rule with a COUNT
    // has to be walked from its start.
    const platform::Date searchFrom = from - timing.reachSeconds() - CLOCK_CHANGE_SECONDS;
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
    if (!libical::icaldurationtype_is_null_duration(period.duration)) {
        return start.instant + libical::icaldurationtype_as_int(period.duration);
    }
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
    if (starts.size() > MAXIMUM_OCCURRENCES_PER_SERIES)
        starts.erase(starts.begin() + MAXIMUM_OCCURRENCES_PER_SERIES, starts.end());
    return starts;
}

}  // namespace platform::vdir
