#pragma once
// Which TCP servers the sound-server client library may connect to: those
// the user named in PULSE_SERVER. Without one the client speaks to a local
// socket only, and the helper needs no network socket at all.

#include <cstdint>
#include <string_view>
#include <vector>

namespace platform::confinement {

// The ports of the TCP servers a PULSE_SERVER value lists (4713 where an
// entry names none), in their order; empty when it lists only Unix sockets.
// The value is a list of servers separated by blanks, each optionally led
// by "{machine id}": "unix:PATH" or "/PATH" (a socket), "tcp:HOST[:PORT]",
// "tcp4:...", "tcp6:..." or a bare "HOST[:PORT]" ("[ADDRESS]:PORT" for an
// IPv6 address).
std::vector<std::uint16_t> tcpServerPorts(std::string_view pulseServer);

}  // namespace platform::confinement
