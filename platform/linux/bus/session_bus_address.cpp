#include "platform/linux/bus/session_bus_address.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string_view>
#include <utility>

#include "platform/util/percent_decoding.h"

namespace platform::bus {
namespace {

// One "unix:key=value,..." entry; other transports are not for us.
std::optional<SessionBusSocket> unixSocketOf(std::string_view entry)
{
    constexpr std::string_view PREFIX = "unix:";
    if (entry.substr(0, PREFIX.size()) != PREFIX) return std::nullopt;
    entry.remove_prefix(PREFIX.size());
    while (!entry.empty()) {
        const auto comma = entry.find(',');
        const std::string_view pair = entry.substr(0, comma);
        entry = comma == std::string_view::npos ? std::string_view() : entry.substr(comma + 1);
        const auto equals = pair.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = pair.substr(0, equals);
        const std::string_view value = pair.substr(equals + 1);
        if ((key != "path" && key != "abstract") || value.empty()) continue;
        auto name = util::removingPercentEncoding(std::string(value));
        if (!name) continue;
        SessionBusSocket socket;
        socket.name = std::move(*name);
        socket.abstract = key == "abstract";
        return socket;
    }
    return std::nullopt;
}

}  // namespace

std::optional<SessionBusSocket> sessionBusSocket()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) {
        std::string_view rest = address;
        while (!rest.empty()) {
            const auto semicolon = rest.find(';');
            if (auto socket = unixSocketOf(rest.substr(0, semicolon))) {
                socket->address = address;
                return socket;
            }
            if (semicolon == std::string_view::npos) break;
            rest.remove_prefix(semicolon + 1);
        }
        return std::nullopt;
    }
    // The bus a user session manager starts, which clients use when the
    // variable is not set.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/') return std::nullopt;
    SessionBusSocket socket;
    socket.name = std::string(runtime) + "/bus";
    struct stat info {};
    if (::stat(socket.name.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return std::nullopt;
    std::string escaped = "unix:path=";
    for (char c : socket.name) {
        if (c == ',' || c == ';' || c == '%' || c == '=') {
            static constexpr char HEX[] = "0123456789abcdef";
            escaped += '%';
            escaped += HEX[static_cast<unsigned char>(c) >> 4];
            escaped += HEX[static_cast<unsigned char>(c) & 15];
        } else {
            escaped += c;
        }
    }
    socket.address = escaped;
    return socket;
}

}  // namespace platform::bus
