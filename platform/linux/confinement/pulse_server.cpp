#include "platform/linux/confinement/pulse_server.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace platform::confinement {
namespace {

constexpr std::uint16_t DEFAULT_PORT = 4713;
constexpr std::string_view BLANKS = " \t\n";

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The port of "HOST", "HOST:PORT", "[ADDRESS]" or "[ADDRESS]:PORT"; nothing
// when the port is not a number from 1 to 65535.
std::optional<std::uint16_t> portOf(std::string_view hostAndPort)
{
    std::string_view afterHost = hostAndPort;
    if (startsWith(hostAndPort, "[")) {
        const auto close = hostAndPort.find(']');
        afterHost = close == std::string_view::npos ? std::string_view() : hostAndPort.substr(close + 1);
    } else if (std::count(hostAndPort.begin(), hostAndPort.end(), ':') == 1) {
        afterHost = hostAndPort.substr(hostAndPort.find(':'));
    } else {
        afterHost = {};  // a bare name, or an IPv6 address without brackets
    }
    if (afterHost.empty()) return DEFAULT_PORT;
    if (afterHost[0] != ':') return std::nullopt;
    const std::string_view digits = afterHost.substr(1);
    unsigned port = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (error != std::errc() || end != digits.data() + digits.size() || port == 0 || port > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

}  // namespace

std::vector<std::uint16_t> tcpServerPorts(std::string_view pulseServer)
{
    std::vector<std::uint16_t> ports;
    while (!pulseServer.empty()) {
        const auto start = pulseServer.find_first_not_of(BLANKS);
        if (start == std::string_view::npos) break;
        pulseServer.remove_prefix(start);
        const auto end = std::min(pulseServer.find_first_of(BLANKS), pulseServer.size());
        std::string_view entry = pulseServer.substr(0, end);
        pulseServer.remove_prefix(end);
        if (startsWith(entry, "{")) {
            const auto close = entry.find('}');
            entry = close == std::string_view::npos ? std::string_view() : entry.substr(close + 1);
        }
        if (entry.empty() || startsWith(entry, "unix:") || startsWith(entry, "/")) continue;
        for (std::string_view prefix : {"tcp:", "tcp4:", "tcp6:"}) {
            if (startsWith(entry, prefix)) entry.remove_prefix(prefix.size());
        }
        if (const auto port = portOf(entry)) ports.push_back(*port);
    }
    return ports;
}

}  // namespace platform::confinement
