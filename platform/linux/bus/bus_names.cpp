#include "platform/linux/bus/bus_names.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "platform/linux/bus/name_query.h"

namespace platform::bus {
namespace {

using Clock = std::chrono::steady_clock;

// A non-blocking connection whose every wait ends at one deadline.
class Connection {
public:
    Connection(const SessionBusSocket& bus, Clock::time_point deadline) : deadline(deadline)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::size_t offset = bus.abstract ? 1 : 0;
        if (bus.name.size() + offset >= sizeof address.sun_path) return;
        std::memcpy(address.sun_path + offset, bus.name.data(), bus.name.size());
        const auto length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + bus.name.size() + (bus.abstract ? 0 : 1));
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 && errno != EINPROGRESS &&
            errno != EAGAIN) {
            close();
        }
    }
    ~Connection() { close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool open() const { return fd >= 0; }

    bool send(std::string_view bytes)
    {
        while (!bytes.empty()) {
            if (!wait(POLLOUT)) return false;
            const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    // Hands what arrives to the query until it has an outcome.
    Outcome talk(NameQuery& query)
    {
        char chunk[4096];
        while (true) {
            for (std::string outgoing; !(outgoing = query.takeOutgoing()).empty();) {
                if (!send(outgoing)) return Outcome::Failed;
            }
            if (query.outcome() != Outcome::Pending) return query.outcome();
            if (!wait(POLLIN)) return Outcome::Failed;
            const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
            if (got > 0) {
                query.received(std::string_view(chunk, static_cast<std::size_t>(got)));
            } else if (got == 0) {
                query.closed();
            } else if (errno != EINTR && errno != EAGAIN) {
                return Outcome::Failed;
            }
        }
    }

private:
    bool wait(short events)
    {
        while (true) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return false;
            pollfd entry{fd, events, 0};
            const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
            if (ready > 0) return (entry.revents & (events | POLLHUP)) != 0;
            if (ready < 0 && errno != EINTR) return false;
        }
    }

    void close()
    {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    int fd = -1;
    const Clock::time_point deadline;
};

bool ask(const SessionBusSocket& bus, const std::string& name, Question question, std::chrono::milliseconds timeLimit)
{
    Connection connection(bus, Clock::now() + timeLimit);
    if (!connection.open()) return false;
    NameQuery query(name, question, ::geteuid());
    return connection.talk(query) == Outcome::Yes;
}

}  // namespace

bool nameHasOwner(const SessionBusSocket& bus, const std::string& name, std::chrono::milliseconds timeLimit)
{
    return ask(bus, name, Question::HasOwner, timeLimit);
}

bool nameOwnedOrActivatable(const SessionBusSocket& bus, const std::string& name, std::chrono::milliseconds timeLimit)
{
    return ask(bus, name, Question::OwnedOrActivatable, timeLimit);
}

}  // namespace platform::bus
