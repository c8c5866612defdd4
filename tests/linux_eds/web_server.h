#pragma once
// A web server on 127.0.0.1 that answers every request with one calendar
// file, as a calendar subscription's server does.

#include <atomic>
#include <string>
#include <thread>

namespace eds_test {

class WebServer {
public:
    explicit WebServer(std::string served);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    std::string url(const std::string& path) const;

private:
    void serve();

    // Set before the server thread starts, read-only after.
    const std::string body;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping{false};  // set by the test thread, read by the server thread
    std::thread serverThread;
};

}  // namespace eds_test
