#pragma once
// The calendars KDE keeps in Akonadi (local files, CalDAV, online accounts
// set up in KDE), read through KDE's own client library inside a plugin of
// ours (plugin_interface.h), so that Qt and KDE are loaded only while an
// Akonadi server runs for the user.

#include "platform/calendar.h"
#include "platform/linux/calendar/source/calendar_source.h"

namespace platform::kde {

// Whether Akonadi's server holds its name on the session bus. Asks the bus
// daemon only: loads nothing, and never starts Akonadi.
bool serverRunning();

// Readable when serverRunning() and the plugin and KDE's client library
// are installed. Its events: every calendar of events that
// is not disabled, in display-name order (then by identifier), each
// calendar's items read together by the one occurrence engine, so that an
// occurrence moved into an item of its own still replaces the one its
// series would have had. The user is known by the addresses of their KDE
// identities and, in a calendar with an owner, by the owner's address. No
// plugin, a plugin that cannot be loaded or one of another interface
// version, adds nothing. Items come until the deadline; of a calendar
// reached but not finished by then only what cannot be missing an item is
// listed (window_items.h).
class AkonadiSource final : public source::CalendarSource {
public:
    bool readable() const override;
    bool prepareRead() const override;
    void addEventsInWindow(Date from, Date to, std::size_t position, source::Clock::time_point deadline,
                           selection::EarliestOccurrences& earliest) const override;
};

}  // namespace platform::kde
