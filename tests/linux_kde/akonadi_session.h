#pragma once
// A private Akonadi for tests, started by Akonadi's own test runner
// (akonaditest) on a private session bus with the SQLite backend: one
// ical-file resource per calendar, the user's KDE identities, and helper
// runs made inside it while it runs.

#include <map>
#include <string>
#include <vector>

#include "tests/linux_calendar/calendar_helper.h"

namespace kde_test {

using calendar_test::HelperRun;

struct KdeCalendar {
    enum class Kind {
        File,    // an ical-file resource reading `text`
        Folder,  // an ical-folder resource: a file per event of `text`,
                 // read only when an item's text is asked for (its
                 // collection is called "Calendar Folder" whatever the
                 // display name)
        CalDav,  // KDE's DAV resource on the CalDAV calendar at address
                 // `text`, its password from a stand-in wallet
    };
    std::string displayName;
    std::string text;
    Kind kind = Kind::File;
};

struct HelperCommand {
    std::string helper;                              // the executable to run
    std::vector<std::string> arguments;              // after "--calendar"
    std::map<std::string, std::string> environment;  // added to the run's
    // Shell commands run before the helper starts, and beside it while it
    // runs. $SERVER is the process id of Akonadi's server, $1, $2, ... the
    // resources of the calendars of the folder kind, and `offline RESOURCE`
    // takes a resource offline.
    std::string before{};
    std::string during{};
};

// The calendars in a resource each, the identities' addresses in the
// identity manager's file; runs the commands one after the other once the
// resources have synchronised, in Tokyo's zone, each timed. Fails the test
// when the runner does not finish, or, with runnerMustSucceed, when it
// reports a failure.
std::vector<HelperRun> runInAkonadi(const std::vector<KdeCalendar>& calendars,
                                    const std::vector<std::string>& identityAddresses,
                                    const std::vector<HelperCommand>& commands, bool runnerMustSucceed = true);

// The VTIMEZONEs (one per TZID) and VEVENTs of a folder's .ics files as
// one calendar file, as a calendar application exports them.
std::string oneCalendarFile(const std::string& folder);

}  // namespace kde_test
