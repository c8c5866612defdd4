#include "link/link.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "link/frame.h"
#include "platform/util/json_writer.h"

namespace {
constexpr const char* QUEUE_LABEL = "com.corvanet.talvenor.audio.link";
}

std::shared_ptr<Link> Link::connect(const std::string& path)
{
    // The queue exists before the socket, as the link's first part.
    auto queue = std::make_unique<platform::dispatch::SerialQueue>(QUEUE_LABEL);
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
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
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
    queue->async([weak = weak_from_this(), kind, payload = std::move(payload)] {
        if (auto link = weak.lock()) link->writeFrame(kind, payload);
    });
}

void Link::status(const Message& message)
{
    auto text = platform::json_writer::serialize(message, platform::json_writer::Form::Link);
    if (!text) return;
    send(KIND_STATUS, std::vector<std::uint8_t>(text->begin(), text->end()));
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

bool Link::write(const std::uint8_t* bytes, std::size_t size)
{
    while (size > 0) {
        ssize_t written = ::write(fd, bytes, size);
        if (written > 0) {
            bytes += written;
            size -= static_cast<std::size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

void Link::waitForClose()
{
    std::uint8_t scratch;
    while (true) {
        ssize_t got = ::read(fd, &scratch, 1);
        if (got > 0 || (got < 0 && errno == EINTR)) continue;
        return;
    }
}

void Link::waitForQueued()
{
    queue->sync([] {});
}
