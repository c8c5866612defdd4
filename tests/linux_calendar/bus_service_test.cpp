// A service a source reads through the session bus: a running service, or
// also one the bus can start, counts as there; the first answer stands for
// the rest of the process, however many threads ask, so an access question
// and the reading after it agree.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/calendar/source/bus_service.h"
#include "tests/support/private_bus.h"
#include "tests/support/temp_folder.h"

namespace {

using platform::source::BusService;

constexpr const char* STARTABLE = "org.example.Startable";

std::string daemonName() { return "org.freedesktop.DBus"; }
std::string startableName() { return STARTABLE; }
std::string nobodysName() { return "org.example.Nobody"; }

std::atomic<int> namesGiven{0};
std::string countedDaemonName()
{
    ++namesGiven;
    return daemonName();
}

// The session bus a client finds, for the test's duration.
class SessionBus {
public:
    explicit SessionBus(const std::string& address) { ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1); }
    ~SessionBus() { ::unsetenv("DBUS_SESSION_BUS_ADDRESS"); }
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;
};

TEST(BusService, RunningOrAlsoStartable)
{
    const test_support::PrivateBus bus({STARTABLE});
    const SessionBus session(bus.address());
    struct Case {
        std::string (*name)();
        BusService::Counts counts;
        bool there;
    };
    const Case cases[] = {
        {daemonName, BusService::Counts::Running, true},
        {daemonName, BusService::Counts::RunningOrStartable, true},
        {startableName, BusService::Counts::Running, false},
        {startableName, BusService::Counts::RunningOrStartable, true},
        {nobodysName, BusService::Counts::Running, false},
        {nobodysName, BusService::Counts::RunningOrStartable, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name() + (c.counts == BusService::Counts::Running ? " running" : " running or startable"));
        const BusService service(c.name, c.counts);
        EXPECT_EQ(service.there(), c.there);
    }
}

TEST(BusService, NotThereWithoutASessionBus)
{
    const test_support::TempFolder folder;
    const SessionBus session("unix:path=" + (folder / "bus"));
    for (const auto counts : {BusService::Counts::Running, BusService::Counts::RunningOrStartable}) {
        const BusService service(daemonName, counts);
        EXPECT_FALSE(service.there());
    }
}

// The name is asked for once, by the first of the threads asking at once,
// and the answer outlives the bus; a service not yet asked sees the bus gone.
TEST(BusService, AsksOnceAndKeepsTheAnswer)
{
    std::optional<test_support::PrivateBus> bus(std::in_place, std::vector<std::string>{});
    const SessionBus session(bus->address());
    const BusService service(countedDaemonName, BusService::Counts::Running);
    const BusService askedLater(daemonName, BusService::Counts::Running);
    namesGiven = 0;

    std::vector<char> answers(8);
    std::vector<std::thread> askers;
    for (auto& answer : answers) {
        askers.emplace_back([&service, &answer] { answer = service.there(); });
    }
    for (auto& asker : askers) asker.join();
    for (const char answer : answers) EXPECT_TRUE(answer);
    EXPECT_EQ(namesGiven, 1);

    bus.reset();
    EXPECT_TRUE(service.there());
    EXPECT_EQ(namesGiven, 1);
    EXPECT_FALSE(askedLater.there());
}

}  // namespace
