#include "link/link.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "link/frame.h"
#include "platform/util/host_identity.h"
#include "platform/util/json_writer.h"
#include "platform/util/write_all.h"

namespace {

// Host bytes are only read to notice the end of the stream; large reads keep
// a host that floods the socket cheap.
constexpr std::size_t READ_CHUNK_BYTES = 64 * 1024;

bool setSendTimeout(int fd, std::chrono::microseconds timeout)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    const timeval value{static_cast<time_t>(seconds.count()), static_cast<suseconds_t>((timeout - seconds).count())};
    return ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value) == 0;
}

// A connection to a Unix-domain socket waits while the listener's backlog is
// full, for as long as the socket's send timeout; the timeout bounds that
// wait and is cleared again, since frames are written without one.
bool connectWithin(int fd, const sockaddr_un& address, std::chrono::seconds timeout)
{
    if (!setSendTimeout(fd, timeout)) return false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;
    return setSendTimeout(fd, std::chrono::microseconds::zero());
}

}  // namespace

std::shared_ptr<Link> Link::connect(const std::string& path)
{
    // The queue exists before the socket, as the link's first part.
    auto queue = std::make_unique<platform::util::SerialQueue>(platform::util::LINK_QUEUE_LABEL);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    sockaddr_un address;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // An empty path would name the abstract socket of all zero bytes, not a
    // file: it is refused like any other path that cannot be connected.
    if (path.empty() || path.size() > MAX_PATH_BYTES) {
        ::close(fd);
        return nullptr;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    if (!connectWithin(fd, address, CONNECT_TIMEOUT)) {
        ::close(fd);
        return nullptr;
    }
    std::shared_ptr<Link> link(new Link(fd));
    link->queue = std::move(queue);
    return link;
}

Link::Link(int fd) : fd(fd) {}

// The descriptor stays open: the socket closes when the process ends.
Link::~Link() = default;

void Link::send(std::uint8_t kind, std::vector<std::uint8_t> payload)
{
    {
        platform::util::MutexLock lock(queuedLock);
        queued.push_back({kind, std::move(payload)});
        if (kind == KIND_PCM && ++queuedPCM > MAX_QUEUED_PCM_FRAMES) {
            // The host falls behind: the oldest waiting PCM frame makes room.
            // The job queued for it writes the next frame instead, so no job
            // is added.
            queued.erase(std::find_if(queued.begin(), queued.end(),
                                      [](const QueuedFrame& frame) { return frame.kind == KIND_PCM; }));
            --queuedPCM;
            return;
        }
    }
    queue->async([weak = weak_from_this()] {
        if (auto link = weak.lock()) link->writeNext();
    });
}

void Link::status(const Message& message)
{
    auto text = platform::util::serialize(message, platform::util::Form::Link);
    if (!text) return;
    send(KIND_STATUS, std::vector<std::uint8_t>(text->begin(), text->end()));
}

void Link::writeNext()
{
    QueuedFrame frame;
    {
        platform::util::MutexLock lock(queuedLock);
        if (queued.empty()) return;
        frame = std::move(queued.front());
        queued.pop_front();
        if (frame.kind == KIND_PCM) --queuedPCM;
    }
    writeFrame(frame.kind, frame.payload);
}

void Link::writeFrame(std::uint8_t kind, const std::vector<std::uint8_t>& payload)
{
    if (!open) return;
    const auto length = static_cast<std::uint32_t>(payload.size());
    const std::uint8_t header[FRAME_HEADER_BYTES] = {
        static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
        static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24), kind};
    // Header and payload are two writes; the serial queue keeps other frames
    // from coming between them.
    if (!write(header, sizeof header) || !write(payload.data(), payload.size())) open = false;
}

bool Link::write(const std::uint8_t* bytes, std::size_t size) { return platform::util::writeAll(fd, bytes, size); }

void Link::waitForClose()
{
    std::vector<std::uint8_t> scratch(READ_CHUNK_BYTES);
    while (true) {
        // A reader blocked in read shares the socket's wait queue with
        // writers, so it would wake each time the host takes a frame and
        // frees buffer space. poll waits for input or the hang-up only.
        pollfd watched{fd, POLLIN, 0};
        if (::poll(&watched, 1, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        ssize_t got = ::read(fd, scratch.data(), scratch.size());
        if (got > 0 || (got < 0 && errno == EINTR)) continue;
        return;
    }
}

void Link::waitForQueued()
{
    queue->sync([] {});
}
