#include "tests/support/caldav_server.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace test_support {
namespace {

const char* const PYTHON = "/usr/bin/python3";
// What the server logs once its socket listens: "Listening on '[127.0.0.1]:PORT'".
const std::string LISTENING = "Listening on '[127.0.0.1]:";

}  // namespace

bool CalDavServer::installed()
{
    const auto probe = run(PYTHON, {PYTHON, "-c", "import radicale"});
    return probe.status.exited && probe.status.code == 0;
}

CalDavServer::CalDavServer(const std::string& storage)
    : server("/bin/sh",
             {"sh", "-c", "exec \"$0\" -m radicale \"$@\" >/dev/null 2>\"$LOG\"", PYTHON, "--server-hosts",
              "127.0.0.1:0", "--logging-level", "info", "--auth-type", "none", "--rights-type", "authenticated",
              "--storage-filesystem-folder", storage},
             {{"LOG", logFolder / "log"}})
{
    // The port is in the log as soon as the socket listens; a server that
    // cannot start ends instead.
    for (int attempt = 0; attempt < 200 && !boundPort; ++attempt) {
        const std::string text = log();
        const auto found = text.find(LISTENING);
        if (found != std::string::npos && text.find('\'', found + LISTENING.size()) != std::string::npos) {
            boundPort = std::stoi(text.substr(found + LISTENING.size()));
        } else if (server.wait(std::chrono::milliseconds(50))) {
            return;
        }
    }
}

std::string CalDavServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(boundPort.value_or(0)) + "/" + path;
}

std::string CalDavServer::log() const
{
    std::ifstream file(logFolder / "log");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace test_support
