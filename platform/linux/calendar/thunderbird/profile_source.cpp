#include "platform/linux/calendar/thunderbird/profile_source.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/calendar/ical/calendar_context.h"
#include "platform/linux/calendar/ical/window_events.h"
#include "platform/linux/calendar/thunderbird/calendar_database.h"
#include "platform/linux/calendar/thunderbird/calendar_registry.h"
#include "platform/linux/calendar/thunderbird/item_components.h"
#include "platform/linux/calendar/thunderbird/preferences.h"
#include "platform/linux/calendar/thunderbird/profiles.h"
#include "platform/linux/calendar/user_folders.h"
#include "platform/util/file_contents.h"

namespace platform::thunderbird {
namespace {

using Clock = std::chrono::steady_clock;

// The databases are local files: reading them all takes milliseconds, and
// a question never waits longer than this on them.
constexpr std::chrono::seconds QUERY_TIME_LIMIT{3};
// A profile's preferences are some kilobytes; a huge file is not read.
constexpr std::uintmax_t PREFERENCES_SIZE_LIMIT = 16 << 20;
constexpr double MICROSECONDS_PER_SECOND = 1e6;
// Each item is read as a text of its own, numbering its occurrences from
// its own base so that the calendar's stay in the order they are found. An
// item yields at most the engine's limit per series plus one occurrence per
// stored row, far below this.
constexpr int ITEM_ORDER_BITS = 32;

const char* const DATABASES[] = {"calendar-data/local.sqlite", "calendar-data/cache.sqlite"};

std::vector<std::filesystem::path> profiles()
{
    // The real home, also from inside a sandbox (user_folders.h).
    auto home = calendar::homeFolder();
    return home ? defaultProfiles(*home) : std::vector<std::filesystem::path>{};
}

Preferences preferencesOf(const std::filesystem::path& profile)
{
    return Preferences::parse(util::fileContents(profile / "prefs.js", PREFERENCES_SIZE_LIMIT).value_or(""));
}

std::int64_t microseconds(platform::Date date)
{
    return static_cast<std::int64_t>(std::floor(date * MICROSECONDS_PER_SECOND));
}

}  // namespace

bool ProfileSource::readable() const
{
    static const bool answer = [] {
        for (const auto& profile : profiles()) {
            for (const char* database : DATABASES) {
                if (::access((profile / database).c_str(), R_OK) == 0) return true;
            }
        }
        return false;
    }();
    return answer;
}

void ProfileSource::addEventsInWindow(platform::Date from, platform::Date to, std::size_t position,
                                      source::Clock::time_point answerDeadline,
                                      selection::EarliestOccurrences& earliest) const
{
    const auto deadline = std::min(Clock::now() + QUERY_TIME_LIMIT, answerDeadline);
    std::size_t group = 0;
    for (const auto& profile : profiles()) {
        const auto calendars = registeredCalendars(preferencesOf(profile));
        if (calendars.empty()) continue;
        std::optional<CalendarDatabase> databases[std::size(DATABASES)];
        bool opened[std::size(DATABASES)] = {};
        for (const RegisteredCalendar& calendar : calendars) {
            const auto index = static_cast<std::size_t>(calendar.store);
            if (!opened[index]) {
                databases[index] = CalendarDatabase::open(profile / DATABASES[index], deadline);
                opened[index] = true;
            }
            const std::size_t place = group++;
            if (!databases[index] || Clock::now() > deadline) continue;
            const auto items = databases[index]->itemsNear(calendar.id, microseconds(from), microseconds(to));
            if (!items || items->empty()) continue;
            const auto context = ical::calendarContext(calendar.title, {}, calendar.ownerAddresses);
            // One item at a time, so that only one item's components are
            // held, each with its own share of rule work, like a file of a
            // calendar folder; items left when the time is up add nothing.
            for (std::size_t item = 0; item < items->size() && Clock::now() <= deadline; ++item) {
                std::vector<ical::Component> components;
                components.push_back(itemComponents((*items)[item]));
                if (!components.front()) continue;
                ical::addEventsInWindow(components, context, "", from, to,
                                        selection::Place{position, place, item << ITEM_ORDER_BITS}, earliest);
            }
        }
    }
}

}  // namespace platform::thunderbird
