// Name questions as the helper asks them: of a real private dbus-daemon,
// directly and through the filtering proxy a Flatpak sandbox talks through,
// and of a fake peer speaking the daemon's recorded bytes, whole, cut short
// or refusing us.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/bus/bus_names.h"
#include "tests/support/flatpak_sandbox.h"
#include "tests/support/private_bus.h"
#include "tests/support/temp_folder.h"

namespace {

using platform::bus::nameHasOwner;
using platform::bus::nameOwnedOrActivatable;
using platform::bus::SessionBusSocket;
using namespace std::chrono_literals;

constexpr auto TIME_LIMIT = 2000ms;

std::string recorded(const std::string& name)
{
    std::ifstream in(std::string(TALVENOR_SOURCE_DIR) + "/tests/fuzz/corpus/bus_name_query/" + name, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.empty()) throw std::runtime_error("no recording " + name);
    return bytes;
}

// The names a test's bus can start (never actually started here).
const std::vector<std::string> STARTABLE = {"org.example.Activatable", "org.hidden.Activatable"};

TEST(BusNames, AnswersOfARealDaemon)
{
    const test_support::PrivateBus bus(STARTABLE);
    SessionBusSocket socket;
    socket.name = bus.socketPath();
    struct Case {
        const char* name;
        bool owned;
        bool ownedOrActivatable;
    };
    const Case cases[] = {
        {"org.freedesktop.DBus", true, true},  // the daemon's own name
        {"org.example.Activatable", false, true},
        {"org.example.Nobody", false, false},
        {"org.hidden.Activatable", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nameHasOwner(socket, c.name, TIME_LIMIT), c.owned);
        EXPECT_EQ(nameOwnedOrActivatable(socket, c.name, TIME_LIMIT), c.ownedOrActivatable);
    }
}

// Through xdg-dbus-proxy --filter, as from inside a Flatpak sandbox: the
// proxy numbers the client's messages anew once Hello is answered and shows
// only the names the sandbox may talk to. The same answers, within the time
// limit, for every name the rules allow; none for the others.
TEST(BusNames, AnswersThroughAFilteringProxy)
{
    TALVENOR_REQUIRE_SANDBOX_TOOLS();
    const test_support::PrivateBus bus(STARTABLE);
    test_support::BusProxy proxy(bus.address(), {"org.example.*"});
    ASSERT_TRUE(proxy.running());
    SessionBusSocket filtered;
    filtered.name = proxy.socketPath();
    struct Case {
        const char* name;
        bool owned;
        bool ownedOrActivatable;
    };
    const Case cases[] = {
        {"org.freedesktop.DBus", true, true},
        {"org.example.Activatable", false, true},
        {"org.example.Nobody", false, false},
        {"org.hidden.Activatable", false, false},  // the rules hide it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each question its own connection, as the helper asks them.
        for (int round = 0; round < 3; ++round) {
            EXPECT_EQ(nameHasOwner(filtered, c.name, TIME_LIMIT), c.owned);
            EXPECT_EQ(nameOwnedOrActivatable(filtered, c.name, TIME_LIMIT), c.ownedOrActivatable);
        }
    }
}

// Takes one connection, waits for the authentication line, answers with the
// given bytes, then hangs up at once or waits for the client to go.
class FakePeer {
public:
    FakePeer(std::string answer, bool hangUp)
    {
        listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        socket.name = folder / "bus";
        socket.name.copy(address.sun_path, sizeof address.sun_path - 1);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener, 1) != 0) {
            throw std::runtime_error("cannot listen");
        }
        // The peer's own thread touches only what it was given here.
        peer = std::thread([fd = listener, answer = std::move(answer), hangUp] { serve(fd, answer, hangUp); });
    }
    ~FakePeer()
    {
        peer.join();
        ::close(listener);
    }

    test_support::TempFolder folder;
    SessionBusSocket socket;

private:
    static void serve(int listener, const std::string& answer, bool hangUp)
    {
        pollfd waiting{listener, POLLIN, 0};
        if (::poll(&waiting, 1, 10000) != 1) return;
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        std::string heard;
        char chunk[512];
        ssize_t got = 0;
        while (heard.find("\r\n") == std::string::npos && (got = ::read(client, chunk, sizeof chunk)) > 0) {
            heard.append(chunk, static_cast<std::size_t>(got));
        }
        if (::write(client, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) hangUp = true;
        while (!hangUp && ::read(client, chunk, sizeof chunk) > 0) {}
        ::close(client);
    }

    int listener = -1;
    std::thread peer;
};

TEST(BusNames, FalseWhenTheBusFailsUs)
{
    const std::string running = recorded("service-running");
    const std::size_t afterAuthentication = running.find("\r\n") + 2;
    struct Case {
        const char* what;
        std::string answer;
        bool hangUp;
        bool expected;
    };
    const Case cases[] = {
        // The peer itself works: the recorded talk, whole, says yes.
        {"whole recorded answer", running, false, true},
        {"refuses authentication", recorded("authentication-refused"), false, false},
        {"closes inside the authentication line", running.substr(0, 10), true, false},
        {"closes inside the first reply", running.substr(0, afterAuthentication + 30), true, false},
        {"never answers", "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakePeer peer(c.answer, c.hangUp);
        EXPECT_EQ(nameOwnedOrActivatable(peer.socket, "org.gnome.evolution.dataserver.Sources5", 300ms), c.expected);
    }
}

TEST(BusNames, FalseWithoutABusAtTheAddress)
{
    test_support::TempFolder folder;
    SessionBusSocket nowhere;
    nowhere.name = folder / "bus";
    EXPECT_FALSE(nameHasOwner(nowhere, "org.freedesktop.DBus", TIME_LIMIT));
    EXPECT_FALSE(nameOwnedOrActivatable(nowhere, "org.freedesktop.DBus", TIME_LIMIT));
}

}  // namespace
