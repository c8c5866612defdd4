#include "platform/linux/eds/bus_names.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace platform::eds {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* BUS_NAME = "org.freedesktop.DBus";
constexpr const char* BUS_PATH = "/org/freedesktop/DBus";
// Replies this long are not from a bus daemon listing names.
constexpr std::uint32_t MAXIMUM_MESSAGE = 8u << 20;

enum : std::uint8_t { METHOD_CALL = 1, METHOD_RETURN = 2, ERROR = 3 };
enum : std::uint8_t {
    FIELD_PATH = 1,
    FIELD_INTERFACE = 2,
    FIELD_MEMBER = 3,
    FIELD_REPLY_SERIAL = 5,
    FIELD_DESTINATION = 6,
    FIELD_SIGNATURE = 8
};

// A method call on the bus daemon, marshalled little-endian.
class Call {
public:
    Call(std::uint32_t serial, std::string_view member, std::optional<std::string_view> argument)
    {
        bytes_ = {'l', static_cast<char>(METHOD_CALL), 0, 1};
        putU32(0);  // body length, set below
        putU32(serial);
        putU32(0);  // field array length, set below
        const std::size_t fieldsStart = bytes_.size();
        field(FIELD_PATH, 'o', BUS_PATH);
        field(FIELD_INTERFACE, 's', BUS_NAME);
        field(FIELD_MEMBER, 's', member);
        field(FIELD_DESTINATION, 's', BUS_NAME);
        if (argument) {
            align(8);
            bytes_.push_back(static_cast<char>(FIELD_SIGNATURE));
            signature("g");
            signature("s");
        }
        setU32(12, static_cast<std::uint32_t>(bytes_.size() - fieldsStart));
        align(8);
        const std::size_t bodyStart = bytes_.size();
        if (argument) string(*argument);
        setU32(4, static_cast<std::uint32_t>(bytes_.size() - bodyStart));
    }

    const std::string& bytes() const { return bytes_; }

private:
    void align(std::size_t to)
    {
        while (bytes_.size() % to) bytes_.push_back('\0');
    }
    void putU32(std::uint32_t value)
    {
        align(4);
        for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<char>(value >> (8 * i)));
    }
    void setU32(std::size_t at, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<char>(value >> (8 * i));
    }
    void string(std::string_view text)
    {
        putU32(static_cast<std::uint32_t>(text.size()));
        bytes_.append(text);
        bytes_.push_back('\0');
    }
    void signature(std::string_view text)
    {
        bytes_.push_back(static_cast<char>(text.size()));
        bytes_.append(text);
        bytes_.push_back('\0');
    }
    void field(std::uint8_t code, char type, std::string_view value)
    {
        align(8);
        bytes_.push_back(static_cast<char>(code));
        signature(std::string_view(&type, 1));
        string(value);
    }

    std::string bytes_;
};

// A received message: its kind, the call it answers and its body.
struct Reply {
    std::uint8_t type = 0;
    std::optional<std::uint32_t> replySerial;
    bool bigEndian = false;
    std::string message;  // the whole message; alignment counts from its start
    std::size_t bodyStart = 0;

    std::optional<std::uint32_t> u32At(std::size_t& at) const
    {
        at = (at + 3) & ~std::size_t(3);
        if (at + 4 > message.size()) return std::nullopt;
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const auto byte = static_cast<std::uint8_t>(message[at + (bigEndian ? 3 - i : i)]);
            value |= static_cast<std::uint32_t>(byte) << (8 * i);
        }
        at += 4;
        return value;
    }
    std::optional<std::string_view> stringAt(std::size_t& at) const
    {
        auto length = u32At(at);
        if (!length || *length > message.size() || at + *length + 1 > message.size()) return std::nullopt;
        std::string_view text(message.data() + at, *length);
        at += *length + 1;
        return text;
    }
};

// Finds the reply serial among the header fields. Nothing when the header
// holds a field of a type the daemon never sends in headers.
bool readHeaderFields(Reply& reply, std::size_t fieldsEnd)
{
    std::size_t at = 16;
    while (true) {
        at = (at + 7) & ~std::size_t(7);
        if (at >= fieldsEnd) return true;
        if (at + 2 > fieldsEnd) return false;
        const auto code = static_cast<std::uint8_t>(reply.message[at]);
        const auto signatureLength = static_cast<std::uint8_t>(reply.message[at + 1]);
        if (signatureLength != 1 || at + 4 > fieldsEnd) return false;
        const char type = reply.message[at + 2];
        at += 4;
        switch (type) {
        case 'u': {
            auto value = reply.u32At(at);
            if (!value) return false;
            if (code == FIELD_REPLY_SERIAL) reply.replySerial = *value;
            break;
        }
        case 's':
        case 'o':
            if (!reply.stringAt(at)) return false;
            break;
        case 'g': {
            if (at >= fieldsEnd) return false;
            at += 1 + static_cast<std::uint8_t>(reply.message[at]) + 1;
            break;
        }
        default: return false;
        }
    }
}

class Connection {
public:
    Connection(const SessionBusSocket& bus, Clock::time_point deadline) : deadline_(deadline)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::size_t offset = bus.abstract ? 1 : 0;
        if (bus.name.size() + offset >= sizeof address.sun_path) return;
        std::memcpy(address.sun_path + offset, bus.name.data(), bus.name.size());
        const auto length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + bus.name.size() + (bus.abstract ? 0 : 1));
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd_ < 0) return;
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), length) != 0 && errno != EINPROGRESS &&
            errno != EAGAIN) {
            close();
        }
    }
    ~Connection() { close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool open() const { return fd_ >= 0; }

    bool send(std::string_view bytes)
    {
        while (!bytes.empty()) {
            if (!wait(POLLOUT)) return false;
            const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    // The next line of the authentication talk, without its CR LF.
    std::optional<std::string> line()
    {
        while (true) {
            if (auto end = buffer_.find("\r\n"); end != std::string::npos) {
                std::string text = buffer_.substr(0, end);
                buffer_.erase(0, end + 2);
                return text;
            }
            if (buffer_.size() > 4096 || !fill()) return std::nullopt;
        }
    }

    std::optional<Reply> message()
    {
        if (!have(16)) return std::nullopt;
        Reply reply;
        reply.bigEndian = buffer_[0] == 'B';
        if (!reply.bigEndian && buffer_[0] != 'l') return std::nullopt;
        reply.type = static_cast<std::uint8_t>(buffer_[1]);
        reply.message = buffer_.substr(0, 16);
        std::size_t at = 4;
        const auto bodyLength = reply.u32At(at);
        at = 12;
        const auto fieldsLength = reply.u32At(at);
        if (!bodyLength || !fieldsLength || *bodyLength > MAXIMUM_MESSAGE || *fieldsLength > MAXIMUM_MESSAGE) {
            return std::nullopt;
        }
        const std::size_t fieldsEnd = 16 + *fieldsLength;
        reply.bodyStart = (fieldsEnd + 7) & ~std::size_t(7);
        const std::size_t total = reply.bodyStart + *bodyLength;
        if (!have(total)) return std::nullopt;
        reply.message = buffer_.substr(0, total);
        buffer_.erase(0, total);
        if (!readHeaderFields(reply, fieldsEnd)) return std::nullopt;
        return reply;
    }

private:
    bool have(std::size_t bytes)
    {
        while (buffer_.size() < bytes) {
            if (!fill()) return false;
        }
        return true;
    }

    bool fill()
    {
        char chunk[4096];
        while (true) {
            if (!wait(POLLIN)) return false;
            const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
            if (got > 0) {
                buffer_.append(chunk, static_cast<std::size_t>(got));
                return true;
            }
            if (got == 0) return false;
            if (errno != EINTR && errno != EAGAIN) return false;
        }
    }

    bool wait(short events)
    {
        while (true) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
            if (left.count() <= 0) return false;
            pollfd entry{fd_, events, 0};
            const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
            if (ready > 0) return (entry.revents & (events | POLLHUP)) != 0;
            if (ready < 0 && errno != EINTR) return false;
        }
    }

    void close()
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    int fd_ = -1;
    Clock::time_point deadline_;
    std::string buffer_;
};

std::string hexOf(std::string_view text)
{
    static const char* HEX = "0123456789abcdef";
    std::string result;
    for (unsigned char c : text) {
        result += HEX[c >> 4];
        result += HEX[c & 15];
    }
    return result;
}

}  // namespace

bool nameOwnedOrActivatable(const SessionBusSocket& bus, const std::string& name, std::chrono::milliseconds timeLimit)
{
    Connection connection(bus, Clock::now() + timeLimit);
    if (!connection.open()) return false;
    // The bus knows who we are from the socket; we only say which user that is.
    const std::string authenticate =
        std::string(1, '\0') + "AUTH EXTERNAL " + hexOf(std::to_string(::geteuid())) + "\r\n";
    if (!connection.send(authenticate)) return false;
    auto answer = connection.line();
    if (!answer || answer->rfind("OK ", 0) != 0) return false;

    constexpr std::uint32_t HAS_OWNER = 2;
    constexpr std::uint32_t ACTIVATABLE = 3;
    // The daemon takes a client's calls only after its Hello.
    const std::string calls = "BEGIN\r\n" + Call(1, "Hello", std::nullopt).bytes() +
                              Call(HAS_OWNER, "NameHasOwner", name).bytes() +
                              Call(ACTIVATABLE, "ListActivatableNames", std::nullopt).bytes();
    if (!connection.send(calls)) return false;

    bool answeredOwner = false;
    bool answeredActivatable = false;
    while (!(answeredOwner && answeredActivatable)) {
        auto reply = connection.message();
        if (!reply) return false;
        if ((reply->type != METHOD_RETURN && reply->type != ERROR) || !reply->replySerial) continue;
        const bool returned = reply->type == METHOD_RETURN;
        std::size_t at = reply->bodyStart;
        if (*reply->replySerial == HAS_OWNER) {
            answeredOwner = true;
            auto owned = returned ? reply->u32At(at) : std::nullopt;
            if (owned && *owned == 1) return true;
        } else if (*reply->replySerial == ACTIVATABLE) {
            answeredActivatable = true;
            if (!returned) continue;
            auto bytes = reply->u32At(at);
            if (!bytes || *bytes > reply->message.size() - at) continue;
            const std::size_t end = at + *bytes;
            while (at < end) {
                auto listed = reply->stringAt(at);
                if (!listed) break;
                if (*listed == name) return true;
            }
        }
    }
    return false;
}

}  // namespace platform::eds
