#pragma once
// Calendars made the way desktop applications make them: sources created
// through the calendar service's registry, events handed to the service's
// calendar backends.

#include <string>
#include <vector>

#include "tests/linux_eds/desktop_session.h"

namespace eds_test {

struct SourceOptions {
    std::string displayName{};
    std::string backend = "local";  // "local", "webcal", "caldav", or one that does not exist
    std::string parent = "local-stub";
    std::string uri{};  // webcal and CalDAV: the calendar's address
    bool enabled = true;
    std::string emailAddress{};  // CalDAV: the user's address on the server
};

class Registry {
public:
    // Makes this process a client of the session and connects to its
    // registry, starting it.
    explicit Registry(const DesktopSession& session);
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // Creates the source and returns its UID.
    std::string addCalendar(const SourceOptions& options);
    // A collection (an online account) holding sources; no backend behind it.
    std::string addCollection(const std::string& displayName, bool enabled);
    // A mail identity of the user.
    void addIdentity(const std::string& address);
    // Hands iCalendar text (a VCALENDAR with its zones, events and
    // overrides) to the calendar's backend, as an import does.
    void importEvents(const std::string& uid, const std::string& text);
    // Opens the calendar, lets its backend fetch from its server and waits
    // until it holds the number of components.
    void waitForComponents(const std::string& uid, std::size_t count);
    void setEnabled(const std::string& uid, bool enabled);

private:
    void* handle;
};

// The .ics files of a folder, in name order, each file's text.
std::vector<std::string> calendarFiles(const std::string& folder);

}  // namespace eds_test
