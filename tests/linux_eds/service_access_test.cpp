// Calendar access and answers when the desktop's calendar service is
// reachable, missing, unreachable, killed or stuck during a query.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <thread>

#include "tests/linux_eds/calendar_sources.h"
#include "tests/linux_eds/desktop_session.h"
#include "tests/linux_eds/helper_run.h"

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

// Asking for the access state only asks the bus whether the service could
// be started; it starts nothing.
TEST(ServiceAccess, StatusIsGrantedWithoutStartingTheService)
{
    DesktopSession session;
    ASSERT_TRUE(session.serviceProcesses().empty());
    EXPECT_EQ(replyOf(runHelper({"status"}, session.environment()))["access"], "granted");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(session.serviceProcesses().empty());
    // Once running, it is granted just the same.
    Registry registry(session);
    ASSERT_FALSE(session.serviceProcesses().empty());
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
    setup.signalCalendarProcesses(SIGSTOP);
    const auto run = runHelper({"events", WEEK_START, WEEK_END}, setup.session.environment());
    setup.signalCalendarProcesses(SIGKILL);
    const auto events = replyOf(run)["events"];
    EXPECT_EQ(calendarsOf(events), std::vector<std::string>(7, "Work"));
    EXPECT_LT(run.elapsed, std::chrono::seconds(25));  // the 10 s limit, with room for a loaded machine
}

}  // namespace
