#include "platform/linux/calendar/kde/akonadi_source.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/calendar/ical/calendar_context.h"
#include "platform/linux/calendar/ical/libical.h"
#include "platform/linux/calendar/kde/item_events.h"
#include "platform/linux/calendar/kde/plugin_library.h"
#include "platform/linux/calendar/kde/user_configuration.h"
#include "platform/linux/calendar/kde/window_items.h"
#include "platform/linux/calendar/source/bus_environment.h"
#include "platform/linux/calendar/source/bus_service.h"
#include "platform/linux/calendar/source/library_files.h"

namespace platform::kde {
namespace {

// KDE's client library, which the plugin links, as Debian and as KDE name
// it.
constexpr std::string_view AKONADI_CLIENT_LIBRARIES[] = {"libKF5AkonadiCore.so.5abi2", "libKF5AkonadiCore.so.5"};
// The reading stops this long before the source's deadline, for the
// calendar it was reading to be expanded.
constexpr std::chrono::milliseconds EXPANSION_TIME{250};

// The server's name, as KDE's client library spells it: a server started
// as a named instance carries the instance's name (dots as underscores).
std::string serverName()
{
    std::string name = "org.freedesktop.Akonadi";
    const char* instance = std::getenv("AKONADI_INSTANCE");
    if (instance && *instance) {
        std::string suffix = instance;
        for (char& c : suffix) {
            if (c == '.') c = '_';
        }
        name += "." + suffix;
    }
    return name;
}

// What the plugin hands over, expanded calendar by calendar as it comes:
// the items the window needs (window_items.h), as item_events.h says.
class Reading {
public:
    Reading(Date from, Date to, std::size_t position, selection::EarliestOccurrences& earliest)
        : from(from), to(to), position(position), earliest(earliest), items(from, to)
    {}

    void addUserAddress(const char* address) { ical::addOwnerAddress(userAddresses, address); }

    void startCalendar(const char* title, const char* owner)
    {
        finishCalendar(Calendar::CutShort);
        context = ical::calendarContext(title, userAddresses,
                                        *owner ? std::vector<std::string>{owner} : std::vector<std::string>{});
        started = true;
    }

    void addItem(std::string_view text, const char* fallbackIdentifier)
    {
        if (started) items.add(text, fallbackIdentifier);
    }

    // Expands what the calendar being read holds; a calendar whose end did
    // not come keeps only the groups that cannot miss an item.
    void finishCalendar(Calendar calendar)
    {
        if (!started) return;
        addItemEvents(items.take(calendar), context, from, to, position, group, earliest);
        started = false;
    }

private:
    const Date from;
    const Date to;
    const std::size_t position;
    selection::EarliestOccurrences& earliest;
    std::vector<std::string> userAddresses;  // the identities', as owner addresses
    bool started = false;
    ical::CalendarContext context;  // of the calendar being read
    WindowItems items;              // its items, until it is complete
    std::size_t group = 0;          // the next expansion's, in store order
};

// Never started by the helper: only a server that runs counts.
const source::BusService SERVER{serverName, source::BusService::Counts::Running};

void receiveUserAddress(void* reading, const char* address) { static_cast<Reading*>(reading)->addUserAddress(address); }

void receiveCalendar(void* reading, const char* title, const char* owner)
{
    static_cast<Reading*>(reading)->startCalendar(title, owner);
}

void receiveItem(void* reading, const char* text, size_t size, const char* fallbackIdentifier)
{
    static_cast<Reading*>(reading)->addItem(std::string_view(text, size), fallbackIdentifier);
}

void receiveCalendarEnd(void* reading) { static_cast<Reading*>(reading)->finishCalendar(Calendar::Complete); }

}  // namespace

bool serverRunning() { return SERVER.there(); }

// Only what events can read counts: the plugin beside the helper and KDE's
// client library must be there too (looked for, not loaded).
bool AkonadiSource::readable() const
{
    return serverRunning() && ::access(kde_plugin::besideExecutable(), R_OK) == 0 &&
           std::any_of(std::begin(AKONADI_CLIENT_LIBRARIES), std::end(AKONADI_CLIENT_LIBRARIES),
                       source::libraryInstalled);
}

bool AkonadiSource::prepareRead() const
{
    if (!serverRunning() || !source::sessionBusInEnvironment() || !useUsersConfiguration()) return false;
    // KDE's crash handler would take the helper's fatal signals over to
    // start a crash reporter; the helper ends as any process does.
    return ::setenv("KDE_DEBUG", "1", 1) == 0;
}

void AkonadiSource::addEventsInWindow(Date from, Date to, std::size_t position, source::Clock::time_point deadline,
                                      selection::EarliestOccurrences& earliest) const
{
    // Loading Qt and KDE's libraries is part of the wait.
    if (!libical::available() || !kde_plugin::available()) return;
    const auto readingDeadline = deadline - EXPANSION_TIME;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(readingDeadline - source::Clock::now());
    if (left.count() <= 0) return;
    Reading reading(from, to, position, earliest);
    const TalvenorKdeReceiver receiver{&reading, receiveUserAddress, receiveCalendar, receiveItem, receiveCalendarEnd};
    kde_plugin::talvenor_kde_read_calendars(static_cast<long>(left.count()), &receiver);
    reading.finishCalendar(Calendar::CutShort);
}

}  // namespace platform::kde
