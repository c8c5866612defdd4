// Which TCP ports a PULSE_SERVER value lets the sound-server client reach.

#include <gtest/gtest.h>

#include "platform/linux/confinement/pulse_server.h"

namespace {

TEST(PulseServerPorts, TcpEntriesOnly)
{
    using Ports = std::vector<std::uint16_t>;
    const struct {
        const char* value;
        Ports ports;
    } cases[] = {
        {"", {}},
        {"unix:/run/user/1000/pulse/native", {}},
        {"/run/user/1000/pulse/native", {}},
        {"{0123abcd}unix:/tmp/pulse/native", {}},
        {"tcp:sound.example:4714", {4714}},
        {"tcp4:192.0.2.1", {4713}},
        {"tcp6:[2001:db8::1]:4800", {4800}},
        {"sound.example", {4713}},
        {"[2001:db8::1]", {4713}},
        {"2001:db8::1", {4713}},
        {"unix:/tmp/a  tcp:host:1\t{id}host:65535", {1, 65535}},
        {"tcp:host:0 tcp:host:65536 tcp:host:x", {}},
    };
    for (const auto& [value, ports] : cases) {
        EXPECT_EQ(platform::confinement::tcpServerPorts(value), ports) << value;
    }
}

}  // namespace
