// Calendar access and answers when the desktop's calendar service is
// reachable, missing, unreachable, killed or stuck during a query.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "tests/linux_eds/calendar_sources.h"
#include "tests/linux_eds/desktop_session.h"
#include "tests/linux_eds/helper_run.h"
#include "tests/support/child_process.h"

namespace {

using namespace eds_test;

const std::string FIXTURE = std::string(CALENDAR_FIXTURES) + "/store";

void addVdirWork(const DesktopSession& session)
{
    std::filesystem::create_directories(session.vdirStore());
    std::filesystem::copy(FIXTURE + "/work", session.vdirStore() + "/work", std::filesystem::copy_options::recursive);
}

std::vector<std::string> calendarsOf(const Message& events)
{
    std::vector<std::string> calendars;
    for (const auto& event : events) calendars.push_back(event["calendar"]);
    return calendars;
}

// One message as dbus-monitor prints it: its header line and its arguments.
struct BusMessage {
    std::string header;
    std::vector<std::string> arguments;  // each argument's text, quotes removed
};

// Every message on a session's bus, through dbus-monitor.
class BusMonitor {
public:
    explicit BusMonitor(const std::string& address)
        : monitor("/usr/bin/dbus-monitor", {"dbus-monitor", "--address", address}, {}, true)
    {
        // The monitor's own name is taken away once it monitors.
        listening = waitFor(
            [](const std::vector<BusMessage>& seen) {
                return !seen.empty() && seen.back().header.find("member=NameLost") != std::string::npos;
            },
            std::chrono::seconds(10));
        received.clear();
    }
    bool ready() const { return listening; }

    // Reads messages until the condition holds over all seen so far; false
    // when the time runs out first.
    bool waitFor(const std::function<bool(const std::vector<BusMessage>&)>& condition,
                 std::chrono::milliseconds timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!condition(received)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            const auto line = monitor.readLine(left);
            if (!line) return false;
            if (line->rfind("   ", 0) != 0) {
                received.push_back({*line, {}});
            } else if (!received.empty()) {
                std::string argument = line->substr(line->find_first_not_of(' '));
                const auto quote = argument.find('"');
                if (quote != std::string::npos) argument = argument.substr(quote + 1, argument.rfind('"') - quote - 1);
                received.back().arguments.push_back(argument);
            }
        }
        return true;
    }
    const std::vector<BusMessage>& seen() const { return received; }

private:
    test_support::ChildProcess monitor;
    std::vector<BusMessage> received;
    bool listening = false;
};

const std::string MARKER = "talvenor.test.Marker";

// Asks the bus about the marker's name from a connection of its own. The
// bus handles a client's hang-up in the first turn of its loop after it,
// and the marker takes several turns (authentication, Hello), so every
// client that had gone before is handled before the marker shows.
void sendMarker(const std::string& address)
{
    test_support::run("/usr/bin/dbus-send",
                      {"dbus-send", "--bus=" + address, "--print-reply", "--dest=org.freedesktop.DBus",
                       "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + MARKER});
}

// The marker has shown and every client that connected before it has left:
// the bus has handled every message they sent, so any start they caused
// shows among the messages before the marker.
bool clientsGoneBeforeMarker(const std::vector<BusMessage>& seen)
{
    std::set<std::string> connected;
    std::set<std::string> left;
    bool marked = false;
    for (const auto& message : seen) {
        if (message.header.find("member=NameHasOwner") != std::string::npos && message.arguments.size() == 1 &&
            message.arguments[0] == MARKER) {
            marked = true;
        }
        if (message.header.find("member=NameOwnerChanged") == std::string::npos || message.arguments.size() != 3 ||
            message.arguments[0].rfind(':', 0) != 0) {
            continue;
        }
        if (message.arguments[1].empty() && !marked) connected.insert(message.arguments[0]);
        if (message.arguments[2].empty()) left.insert(message.arguments[0]);
    }
    return marked && !connected.empty() &&
           std::all_of(connected.begin(), connected.end(), [&](const auto& name) { return left.count(name) != 0; });
}

// Messages that start the calendar service: a call addressed to one of its
// names (the bus starts the owner on demand) or an explicit start.
std::vector<std::string> serviceStarts(const std::vector<BusMessage>& seen)
{
    std::vector<std::string> starts;
    for (const auto& message : seen) {
        if (message.header.find("destination=org.gnome.evolution.dataserver.") != std::string::npos ||
            message.header.find("member=StartServiceByName") != std::string::npos) {
            starts.push_back(message.header);
        }
    }
    return starts;
}

// Asking for the access state only asks the bus whether the service could
// be started; it starts nothing.
TEST(ServiceAccess, StatusIsGrantedWithoutStartingTheService)
{
    DesktopSession session;
    ASSERT_TRUE(session.serviceProcesses().empty());
    BusMonitor monitor(session.busAddress());
    ASSERT_TRUE(monitor.ready()) << "dbus-monitor did not start";
    EXPECT_EQ(replyOf(runHelper({"status"}, session.environment()))["access"], "granted");
    sendMarker(session.busAddress());
    ASSERT_TRUE(
        monitor.waitFor([](const auto& seen) { return clientsGoneBeforeMarker(seen) || !serviceStarts(seen).empty(); },
                        std::chrono::seconds(10)))
        << "the helper never left the bus";
    EXPECT_EQ(serviceStarts(monitor.seen()), std::vector<std::string>());
    EXPECT_TRUE(session.serviceProcesses().empty());
    // Once running, it is granted just the same; the monitor sees that start.
    Registry registry(session);
    ASSERT_FALSE(session.serviceProcesses().empty());
    EXPECT_TRUE(
        monitor.waitFor([](const auto& seen) { return !serviceStarts(seen).empty(); }, std::chrono::seconds(10)))
        << "the monitor missed the service's start";
    EXPECT_EQ(replyOf(runHelper({"status"}, session.environment()))["access"], "granted");
}

// Without the service (not installed, or no bus to ask) the vdir store
// decides alone, and its events still come.
TEST(ServiceAccess, WithoutTheServiceTheVdirStoreDecides)
{
    struct Case {
        const char* name;
        bool installed;
        const char* busAddress;  // empty: the session's own
    };
    for (const Case& c :
         {Case{"not installed", false, ""}, Case{"no bus listening", true, "unix:path=/nonexistent/talvenor-test-bus"},
          Case{"no bus address", true, nullptr}}) {
        SCOPED_TRACE(c.name);
        DesktopSession session(c.installed);
        auto environment = session.environment();
        if (!c.busAddress) {
            environment["DBUS_SESSION_BUS_ADDRESS"] = "";
        } else if (*c.busAddress) {
            environment["DBUS_SESSION_BUS_ADDRESS"] = c.busAddress;
        }
        EXPECT_EQ(replyOf(runHelper({"status"}, environment))["access"], "not_determined");
        EXPECT_EQ(replyOf(runHelper({"events", WEEK_START, WEEK_END}, environment))["error"], "not_determined");
        addVdirWork(session);
        EXPECT_EQ(replyOf(runHelper({"status"}, environment))["access"], "granted");
        const auto events = replyOf(runHelper({"events", WEEK_START, WEEK_END}, environment))["events"];
        EXPECT_EQ(events.size(), 7u);
        EXPECT_EQ(calendarsOf(events), std::vector<std::string>(events.size(), "Work"));
        EXPECT_TRUE(session.serviceProcesses().empty());
    }
}

// A session with a calendar of the service and the vdir store's "Work".
struct ServiceWithCalendar {
    ServiceWithCalendar()
    {
        const auto uid = registry.addCalendar({.displayName = "Service"});
        registry.importEvents(uid,
                              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Talvenor Tests//One//EN\r\n"
                              "BEGIN:VEVENT\r\nUID:service-1\r\nDTSTAMP:20260301T000000Z\r\n"
                              "DTSTART:20260324T090000Z\r\nDURATION:PT30M\r\nSUMMARY:From the service\r\n"
                              "END:VEVENT\r\nEND:VCALENDAR\r\n");
        addVdirWork(session);
    }
    void signalCalendarProcesses(int signal) const
    {
        for (pid_t pid : session.calendarProcesses()) ::kill(pid, signal);
    }
    DesktopSession session;
    Registry registry{session};
};

// The service's calendar processes die while the helper waits for them:
// the answer still comes, with the vdir store's events (and the service's
// own when the bus has started it again in time).
TEST(ServiceAccess, ServiceKilledDuringAQueryStillGivesAnAnswer)
{
    ServiceWithCalendar setup;
    const auto before = replyOf(runHelper({"events", WEEK_START, WEEK_END}, setup.session.environment()))["events"];
    EXPECT_EQ(calendarsOf(before).front(), "Service");
    ASSERT_FALSE(setup.session.calendarProcesses().empty());

    setup.signalCalendarProcesses(SIGSTOP);
    std::thread killer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        setup.signalCalendarProcesses(SIGKILL);
    });
    const auto run = runHelper({"events", WEEK_START, WEEK_END}, setup.session.environment());
    killer.join();
    auto calendars = calendarsOf(replyOf(run)["events"]);
    std::erase(calendars, "Service");
    EXPECT_EQ(calendars, std::vector<std::string>(7, "Work"));
    EXPECT_LT(run.elapsed, std::chrono::seconds(25));  // the 10 s limit, with room for a loaded machine
}

// A service that stops answering holds the answer up by the helper's time
// limit at most.
TEST(ServiceAccess, StuckServiceHoldsTheAnswerUpByTheTimeLimitAtMost)
{
    ServiceWithCalendar setup;
    // The bus starts the calendar processes on the first question: ask once
    // so there are processes to stop, else the helper would simply start them.
    const auto before = replyOf(runHelper({"events", WEEK_START, WEEK_END}, setup.session.environment()))["events"];
    EXPECT_EQ(calendarsOf(before).front(), "Service");
    ASSERT_FALSE(setup.session.calendarProcesses().empty());

    setup.signalCalendarProcesses(SIGSTOP);
    const auto run = runHelper({"events", WEEK_START, WEEK_END}, setup.session.environment());
    setup.signalCalendarProcesses(SIGKILL);
    const auto events = replyOf(run)["events"];
    EXPECT_EQ(calendarsOf(events), std::vector<std::string>(7, "Work"));
    EXPECT_LT(run.elapsed, std::chrono::seconds(25));  // the 10 s limit, with room for a loaded machine
}

}  // namespace
