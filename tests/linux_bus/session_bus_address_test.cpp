// The session bus's socket, as the helper finds it from the address in the
// environment (or the runtime folder's bus) before asking the bus anything.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <optional>

#include "platform/linux/bus/session_bus_address.h"
#include "tests/support/temp_folder.h"

namespace {

using platform::bus::sessionBusSocket;

struct Expected {
    std::string name;
    bool abstract;
};

TEST(SessionBusAddress, FirstUsableUnixSocketOfTheAddress)
{
    struct Case {
        const char* address;
        std::optional<Expected> socket;
    };
    const Case cases[] = {
        {"unix:path=/run/user/1000/bus", Expected{"/run/user/1000/bus", false}},
        {"unix:path=/tmp/dbus-KiEHHYC9UZ,guid=b116afcdcb6319169ab4d8aa6b222c04",
         Expected{"/tmp/dbus-KiEHHYC9UZ", false}},
        {"unix:guid=0123,abstract=/tmp/dbus-abc", Expected{"/tmp/dbus-abc", true}},
        {"tcp:host=127.0.0.1,port=1;unix:path=/run/bus", Expected{"/run/bus", false}},
        {"unix:path=/tmp/with%2ccomma%3bsemicolon", Expected{"/tmp/with,comma;semicolon", false}},
        {"unix:path=/tmp/bad%zzescape;unix:path=/tmp/good", Expected{"/tmp/good", false}},
        {"unix:tmpdir=/tmp", std::nullopt},  // a listening address, nothing to connect to
        {"tcp:host=127.0.0.1,port=1", std::nullopt},
        {"unix:path=", std::nullopt},
        {"garbage", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", c.address, 1);
        const auto socket = sessionBusSocket();
        ASSERT_EQ(socket.has_value(), c.socket.has_value());
        if (!socket) continue;
        EXPECT_EQ(socket->name, c.socket->name);
        EXPECT_EQ(socket->abstract, c.socket->abstract);
        EXPECT_EQ(socket->address, c.address);  // handed on to other bus clients as it is
    }
}

// Without the variable, the runtime folder's bus socket, when there is one;
// never a bus a client would have to launch.
TEST(SessionBusAddress, RuntimeFolderBusWhenTheVariableIsUnset)
{
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    test_support::TempFolder runtime;
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    EXPECT_FALSE(sessionBusSocket());

    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = runtime / "bus";
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const auto socket = sessionBusSocket();
    ::close(listener);
    ASSERT_TRUE(socket);
    EXPECT_EQ(socket->name, path);
    EXPECT_EQ(socket->address, "unix:path=" + path);

    ::setenv("XDG_RUNTIME_DIR", "relative/folder", 1);
    EXPECT_FALSE(sessionBusSocket());
}

}  // namespace
