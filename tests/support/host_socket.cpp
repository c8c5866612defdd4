#include "tests/support/host_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace test_support {

std::vector<std::int16_t> Frame::samples() const
{
    std::vector<std::int16_t> values(payload.size() / 2);
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<std::int16_t>(payload[2 * i] | (payload[2 * i + 1] << 8));
    }
    return values;
}

namespace {
int remainingMs(std::chrono::steady_clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool readable(int fd, int timeoutMs)
{
    pollfd entry{fd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}
}  // namespace

HostSocket::HostSocket()
{
    char folder[] = "/tmp/talvenor-host-XXXXXX";
    if (!::mkdtemp(folder)) throw std::runtime_error("mkdtemp failed");
    scratchFolder = folder;
    socketPath = scratchFolder + "/host.sock";
    listen();
}

HostSocket::HostSocket(const std::string& path) : socketPath(path) { listen(); }

void HostSocket::listen()
{
    listenerFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof(address.sun_path)) throw std::runtime_error("socket path too long: " + socketPath);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size());
    if (::bind(listenerFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listenerFd, 4) != 0) {
        throw std::runtime_error("cannot listen on " + socketPath);
    }
}

HostSocket::~HostSocket()
{
    closeConnection();
    ::close(listenerFd);
    std::error_code ignored;
    if (scratchFolder.empty()) {
        std::filesystem::remove(socketPath, ignored);
    } else {
        std::filesystem::remove_all(scratchFolder, ignored);
    }
}

bool HostSocket::accept(std::chrono::milliseconds timeout)
{
    if (!readable(listenerFd, static_cast<int>(timeout.count()))) return false;
    accepted = ::accept4(listenerFd, nullptr, nullptr, SOCK_CLOEXEC);
    return accepted >= 0;
}

bool HostSocket::hasPendingConnection() { return accepted >= 0 || readable(listenerFd, 0); }

bool HostSocket::readExactly(std::uint8_t* into, std::size_t size, std::chrono::steady_clock::time_point deadline)
{
    std::size_t done = 0;
    while (done < size) {
        if (!readable(accepted, remainingMs(deadline))) return false;
        ssize_t got = ::read(accepted, into + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            peerClosed = true;
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

std::optional<Frame> HostSocket::readFrame(std::chrono::milliseconds timeout)
{
    if (accepted < 0 || peerClosed) return std::nullopt;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::uint8_t header[5];
    if (!readExactly(header, sizeof header, deadline)) return std::nullopt;
    Frame frame;
    frame.length = header[0] | (header[1] << 8) | (header[2] << 16) | (std::uint32_t(header[3]) << 24);
    frame.kind = header[4];
    frame.payload.resize(frame.length);
    if (!readExactly(frame.payload.data(), frame.length, deadline)) return std::nullopt;
    return frame;
}

std::optional<Frame> HostSocket::readStatus(std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (auto frame = readFrame(std::chrono::milliseconds(remainingMs(deadline)))) {
        if (frame->kind == 1) return frame;
    }
    return std::nullopt;
}

bool HostSocket::waitForEof(std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!peerClosed && std::chrono::steady_clock::now() < deadline) {
        if (!readFrame(std::chrono::milliseconds(remainingMs(deadline)))) continue;
    }
    return peerClosed;
}

void HostSocket::send(const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t put = ::write(accepted, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;
        done += static_cast<std::size_t>(put);
    }
}

void HostSocket::closeConnection()
{
    if (accepted >= 0) ::close(accepted);
    accepted = -1;
}

}  // namespace test_support
