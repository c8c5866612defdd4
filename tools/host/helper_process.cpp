#include "tools/host/helper_process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace host {

namespace {

std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// poll that resumes after signals other than the one the caller watches for:
// an interrupted wait simply returns "not ready".
bool readable(int fd, int timeoutMs)
{
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, timeoutMs) > 0;
}

}  // namespace

HelperProcess::~HelperProcess()
{
    if (pid > 0 && !exitStatus) {
        ::kill(pid, SIGKILL);
        waitForExit(5000);
    }
    if (connection >= 0) {
        ::close(connection);
    }
    if (listener >= 0) {
        ::close(listener);
    }
    if (!socketPath.empty()) {
        ::unlink(socketPath.c_str());
    }
    if (!privateFolder.empty()) {
        ::rmdir(privateFolder.c_str());
    }
}

bool HelperProcess::start(const std::string& helperPath)
{
    char folder[] = "/tmp/talvenor-host-XXXXXX";  // mkdtemp makes it 0700
    if (::mkdtemp(folder) == nullptr) {
        failure = systemError("cannot make a private folder");
        return false;
    }
    privateFolder = folder;
    socketPath = privateFolder + "/host.sock";

    listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size());
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0) {
        failure = systemError("cannot listen on " + socketPath);
        return false;
    }

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::string program = helperPath;
    std::string path = socketPath;
    char* argv[] = {program.data(), path.data(), nullptr};
    const int spawned = ::posix_spawn(&pid, helperPath.c_str(), nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        errno = spawned;
        pid = -1;
        failure = systemError("cannot start " + helperPath);
        return false;
    }
    return true;
}

bool HelperProcess::accept(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (readable(listener, 50)) {
            connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) {
                return true;
            }
        }
        if (waitForExit(0)) {
            failure = "the helper ended (" + describeStatus(*exitStatus) + ") without connecting";
            return false;
        }
    }
    failure = "the helper did not connect";
    return false;
}

bool HelperProcess::readExactly(std::uint8_t* into, std::size_t size)
{
    while (size > 0) {
        const ssize_t got = ::read(connection, into, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        into += got;
        size -= std::size_t(got);
    }
    return true;
}

HelperProcess::Read HelperProcess::readFrame(Frame& frame, int timeoutMs)
{
    if (!readable(connection, timeoutMs)) {
        return Read::Idle;
    }
    std::uint8_t header[5];
    if (!readExactly(header, sizeof header)) {
        return Read::Ended;
    }
    const std::uint32_t length = std::uint32_t(header[0]) | (std::uint32_t(header[1]) << 8) |
                                 (std::uint32_t(header[2]) << 16) | (std::uint32_t(header[3]) << 24);
    frame.kind = header[4];
    frame.payload.resize(length);
    return readExactly(frame.payload.data(), length) ? Read::Frame : Read::Ended;
}

void HelperProcess::hangUp()
{
    if (connection >= 0) {
        ::close(connection);
        connection = -1;
    }
}

std::optional<int> HelperProcess::waitForExit(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!exitStatus && pid > 0) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            exitStatus = status;
        } else if (std::chrono::steady_clock::now() >= deadline) {
            break;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return exitStatus;
}

std::string describeStatus(int waitStatus)
{
    if (WIFEXITED(waitStatus)) {
        return "exit status " + std::to_string(WEXITSTATUS(waitStatus));
    }
    if (WIFSIGNALED(waitStatus)) {
        return "killed by signal " + std::to_string(WTERMSIG(waitStatus));
    }
    return "status " + std::to_string(waitStatus);
}

}  // namespace host
