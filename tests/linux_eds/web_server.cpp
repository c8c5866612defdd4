#include "tests/linux_eds/web_server.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace eds_test {

WebServer::WebServer(std::string served) : body(std::move(served))
{
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port = ntohs(address.sin_port);
    serverThread = std::thread([this] { serve(); });
}

WebServer::~WebServer()
{
    stopping = true;
    serverThread.join();
    ::close(listener);
}

std::string WebServer::url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

void WebServer::serve()
{
    while (!stopping) {
        pollfd entry{listener, POLLIN, 0};
        if (::poll(&entry, 1, 50) <= 0) continue;
        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        // Reads the request up to its blank line; the path does not matter.
        std::string request;
        char chunk[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            pollfd readable{connection, POLLIN, 0};
            if (::poll(&readable, 1, 2000) <= 0) break;
            const ssize_t got = ::read(connection, chunk, sizeof chunk);
            if (got <= 0) break;
            request.append(chunk, static_cast<std::size_t>(got));
        }
        const bool head = request.rfind("HEAD ", 0) == 0;
        std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/calendar; charset=utf-8\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
        if (!head) response += body;
        std::size_t sent = 0;
        while (sent < response.size()) {
            const ssize_t wrote = ::send(connection, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
            if (wrote <= 0) break;
            sent += static_cast<std::size_t>(wrote);
        }
        ::close(connection);
    }
}

}  // namespace eds_test
