#include "platform/linux/calendar/calendar_sources.h"

#include <array>

#include "platform/linux/calendar/eds/calendars.h"
#include "platform/linux/calendar/kde/akonadi_source.h"
#include "platform/linux/calendar/thunderbird/profile_source.h"
#include "platform/linux/calendar/vdir/store_source.h"

namespace platform::calendar {
namespace {

// Taken while the process starts, before main runs.
const source::Clock::time_point HELPER_STARTED = source::Clock::now();

}  // namespace

std::span<const source::CalendarSource* const> calendarSources()
{
    static const auto* const sources = new std::array<const source::CalendarSource*, 4>{
        new eds::ServiceSource, new kde::AkonadiSource, new thunderbird::ProfileSource, new vdir::StoreSource};
    return *sources;
}

std::vector<source::FoundSource> findSources()
{
    std::vector<source::FoundSource> found;
    const auto sources = calendarSources();
    for (std::size_t position = 0; position < sources.size(); ++position) {
        if (sources[position]->prepareRead()) found.push_back({sources[position], position});
    }
    return found;
}

source::Clock::time_point answerDeadline() { return HELPER_STARTED + ANSWER_TIME_LIMIT; }

}  // namespace platform::calendar
