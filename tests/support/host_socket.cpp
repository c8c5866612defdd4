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
    do ready = ::poll(&entry, 1, timeoutMs);
    while (ready < 0 && errno == EINTR);
    return ready > 0;
}
}  // namespace

HostSocket::HostSocket()
{
    char folder[] = "/tmp/talvenor-host-XXXXXX";
    if (!::mkdtemp(folder)) throw std::runtime_error("mkdtemp failed");
    folder_ = folder;
    path_ = folder_ + "/host.sock";
    listen();
}

HostSocket::HostSocket(const std::string& path) : path_(path) { listen(); }

void HostSocket::listen()
{
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path_.size() >= sizeof(address.sun_path)) throw std::runtime_error("socket path too long: " + path_);
    std::memcpy(address.sun_path, path_.c_str(), path_.size());
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(listener_, 4) != 0) {
        throw std::runtime_error("cannot listen on " + path_);
    }
}

HostSocket::~HostSocket()
{
    closeConnection();
    ::close(listener_);
    std::error_code ignored;
    if (folder_.empty()) {
        std::filesystem::remove(path_, ignored);
    } else {
        std::filesystem::remove_all(folder_, ignored);
    }
}

bool HostSocket::accept(std::chrono::milliseconds timeout)
{
    if (!readable(listener_, static_cast<int>(timeout.count()))) return false;
    connection_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    return connection_ >= 0;
}

bool HostSocket::hasPendingConnection() { return connection_ >= 0 || readable(listener_, 0); }

bool HostSocket::readExactly(std::uint8_t* into, std::size_t size, std::chrono::steady_clock::time_point deadline)
{
    std::size_t done = 0;
    while (done < size) {
        if (!readable(connection_, remainingMs(deadline))) return false;
        ssize_t got = ::read(connection_, into + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            eof_ = true;
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

std::optional<Frame> HostSocket::readFrame(std::chrono::milliseconds timeout)
{
    if (connection_ < 0 || eof_) return std::nullopt;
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
    while (!eof_ && std::chrono::steady_clock::now() < deadline) {
        if (!readFrame(std::chrono::milliseconds(remainingMs(deadline)))) continue;
    }
    return eof_;
}

void HostSocket::send(const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t put = ::write(connection_, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;
        done += static_cast<std::size_t>(put);
    }
}

void HostSocket::closeConnection()
{
    if (connection_ >= 0) ::close(connection_);
    connection_ = -1;
}

}  // namespace test_support
