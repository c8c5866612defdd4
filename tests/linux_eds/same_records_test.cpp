// The same calendar file gives the same records whether the calendar
// service holds it or the vdir store does: the service only hands over its
// components, and the helper's own occurrence engine reads both. Each
// fixture shows a way reading the service's own expansion went wrong.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <tuple>

#include "tests/linux_eds/calendar_sources.h"
#include "tests/linux_eds/desktop_session.h"
#include "tests/linux_eds/helper_run.h"

namespace {

using namespace eds_test;

const std::string FIXTURES = std::string(SAME_RECORDS_FIXTURES);
// A bus address nobody listens on: the helper reads the vdir store alone.
const std::string NO_BUS = "unix:path=/nonexistent/talvenor-test-bus";

struct Window {
    const char* from;
    const char* to;
    auto operator<=>(const Window&) const = default;
};

// 2026-03-23 to 2026-03-30, 2026-10-19 to 2026-10-26, 1965-03-08 to 1965-03-15 (UTC).
constexpr Window MARCH{WEEK_START, WEEK_END};
constexpr Window OCTOBER{"1792368000000", "1792972800000"};
constexpr Window BEFORE_1970{"-152064000000", "-151459200000"};

struct Case {
    const char* calendar;  // the fixture file without ".ics"
    Window window;
    // The service itself changes the UIDs as it loads the file: its parser
    // trims a UID's trailing blank, then it gives the second event it takes
    // for a duplicate a new UID. Every other field must still agree.
    bool uidsRewritten = false;
};

const Case CASES[] = {
    // Tasks and journal entries the service keeps in an events calendar.
    {"tasks-and-journal", MARCH},
    // Starts in the window's last hours, in zones ahead of UTC and floating.
    {"east-of-utc-at-window-end", MARCH},
    // Occurrences moved out of and into the window.
    {"override-moved-out", MARCH},
    // Moved into the window from after it: an occurrence of a series that
    // starts later, and a single event.
    {"overrides-moved-forward", MARCH},
    // Ends across a clock change: a single event, a daily series, a DURATION of one day.
    {"across-spring-clock-change", MARCH},
    {"across-autumn-clock-change", OCTOBER},
    // A series of dates whose override names a date-time.
    {"date-series-with-date-time-override", MARCH},
    // An RDATE before DTSTART.
    {"rdate-before-start", MARCH},
    // A single event and a yearly series' occurrence before 1970.
    {"before-1970", BEFORE_1970},
    // Two events whose UIDs differ by a trailing blank only.
    {"uids-differing-by-a-blank", MARCH, true},
    // A zone only the calendar's own VTIMEZONE describes.
    {"zone-of-its-own", MARCH},
};

// West of UTC, east by one hour, east by nine.
const char* const LOCAL_ZONES[] = {"America/New_York", "Europe/Berlin", "Asia/Tokyo"};

std::string contentsOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The records of one calendar among all those of the reply.
Message recordsOf(const Message& events, const Case& item)
{
    Message records = Message::array();
    for (auto event : events) {
        if (event["calendar"] != item.calendar) continue;
        if (item.uidsRewritten) event.erase("id");
        records.push_back(std::move(event));
    }
    return records;
}

// Every window in every local zone, from the source the environment leaves
// the helper.
std::map<std::tuple<std::string, Window>, Message> replies(std::map<std::string, std::string> environment)
{
    std::map<std::tuple<std::string, Window>, Message> found;
    for (const char* zone : LOCAL_ZONES) {
        environment["TZ"] = zone;
        for (const Case& item : CASES) {
            auto& reply = found[{zone, item.window}];
            if (reply.is_null()) reply = replyOf(runHelper({"events", item.window.from, item.window.to}, environment));
        }
    }
    return found;
}

// Each fixture alone in a calendar named after it: a folder of the vdir
// store, and a local calendar of the service whose file is the fixture, as
// the service's local backend keeps it.
TEST(ServiceEngine, FixturesGiveTheVdirStoresRecordsInEveryLocalZone)
{
    DesktopSession session;
    Registry registry(session);
    for (const Case& item : CASES) {
        const std::string file = FIXTURES + "/" + item.calendar + ".ics";
        std::filesystem::create_directories(session.vdirStore() + "/" + item.calendar);
        std::filesystem::copy(file, session.vdirStore() + "/" + item.calendar + "/" + item.calendar + ".ics");
        const auto uid = registry.addCalendar({.displayName = item.calendar});
        const std::string folder = session.dataHome() + "/evolution/calendar/" + uid;
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/calendar.ics", std::ios::binary) << contentsOf(file);
    }
    auto vdirOnly = session.environment();
    vdirOnly["DBUS_SESSION_BUS_ADDRESS"] = NO_BUS;
    const auto fromVdir = replies(vdirOnly);
    std::filesystem::remove_all(session.vdirStore());
    const auto fromService = replies(session.environment());

    for (const char* zone : LOCAL_ZONES) {
        for (const Case& item : CASES) {
            SCOPED_TRACE(std::string(item.calendar) + " in " + zone);
            const Message expected = recordsOf(fromVdir.at({zone, item.window})["events"], item);
            const Message actual = recordsOf(fromService.at({zone, item.window})["events"], item);
            ASSERT_FALSE(expected.empty());
            expectRecords(actual, expected);
        }
    }
}

}  // namespace
