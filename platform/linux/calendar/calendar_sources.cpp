#include "platform/linux/calendar/calendar_sources.h"

#include <array>
#include <span>

#include "platform/linux/calendar/eds/calendars.h"
#include "platform/linux/calendar/kde/akonadi_source.h"
#include "platform/linux/calendar/thunderbird/profile_source.h"
#include "platform/linux/calendar/vdir/store_source.h"

namespace platform::calendar {
namespace {

// Taken while the process starts, before main runs.
const source::Clock::time_point HELPER_STARTED = source::Clock::now();

// Never destroyed: a source's thread may still read as the process exits.
const vdir::StoreSource& storeSource()
{
    static const auto* const store = new vdir::StoreSource;
    return *store;
}

// In the store's order.
std::span<const source::CalendarSource* const> calendarSources()
{
    static const auto* const sources = new std::array<const source::CalendarSource*, 4>{
        new eds::ServiceSource, new kde::AkonadiSource, new thunderbird::ProfileSource, &storeSource()};
    return *sources;
}

}  // namespace

std::vector<source::FoundSource> findSources()
{
    std::vector<source::FoundSource> found;
    const auto sources = calendarSources();
    for (std::size_t position = 0; position < sources.size(); ++position) {
        if (sources[position]->prepareRead()) found.push_back({sources[position], position});
    }
    return found;
}

// The store's folder is asked first: it costs one look at a folder, and its
// answer stands when no source is readable.
platform::EKAuthorizationStatus accessStatus()
{
    const platform::EKAuthorizationStatus store = storeSource().access();
    if (store == platform::EKAuthorizationStatusFullAccess) return store;
    for (const source::CalendarSource* source : calendarSources()) {
        if (source->readable()) return platform::EKAuthorizationStatusFullAccess;
    }
    return store;
}

std::optional<std::string> grantAccess() { return storeSource().create(); }

source::Clock::time_point answerDeadline() { return HELPER_STARTED + ANSWER_TIME_LIMIT; }

}  // namespace platform::calendar
