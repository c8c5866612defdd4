#pragma once
// The host's side of the link in tests: a real listening Unix-domain socket
// in a private folder, and a reader for the frames the helper sends.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace test_support {

using namespace std::chrono_literals;

struct Frame {
    std::uint32_t length = 0;
    std::uint8_t kind = 0;
    std::vector<std::uint8_t> payload;

    std::string text() const { return {payload.begin(), payload.end()}; }
    nlohmann::json message() const { return nlohmann::json::parse(text()); }
    std::vector<std::int16_t> samples() const;  // little-endian 16-bit PCM
};

class HostSocket {
public:
    HostSocket();                                  // listens on <private folder>/host.sock
    explicit HostSocket(const std::string& path);  // listens on path; the caller owns its folder
    ~HostSocket();
    HostSocket(const HostSocket&) = delete;
    HostSocket& operator=(const HostSocket&) = delete;

    const std::string& path() const { return socketPath; }
    bool accept(std::chrono::milliseconds timeout = 5s);
    // Whether anybody connected so far (the connection is left queued).
    bool hasPendingConnection();

    // The next whole frame; nothing at end-of-file or when the time runs out.
    std::optional<Frame> readFrame(std::chrono::milliseconds timeout = 5s);
    // The next status frame, skipping PCM frames on the way.
    std::optional<Frame> readStatus(std::chrono::milliseconds timeout = 5s);
    // True when the helper's end closed before the time ran out (any frames
    // still unread are skipped).
    bool waitForEof(std::chrono::milliseconds timeout = 5s);
    bool sawEof() const { return peerClosed; }

    void send(const std::string& bytes);  // host-to-helper bytes
    void closeConnection();
    int connection() const { return accepted; }

private:
    void listen();
    bool readExactly(std::uint8_t* into, std::size_t size, std::chrono::steady_clock::time_point deadline);

    std::string scratchFolder;
    std::string socketPath;
    int listenerFd = -1;
    int accepted = -1;
    bool peerClosed = false;
};

}  // namespace test_support
