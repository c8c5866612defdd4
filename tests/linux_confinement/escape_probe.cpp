// A library the confinement tests preload into the helper. When the helper
// first writes its answer, and so after it has confined itself (to standard
// output, or with PROBE_ON=socket to a socket: the host's, or the sound
// server's), the library tries from that thread
// what confinement must stop, and appends one line to the report file it
// opened when it was loaded:
//   create=E read=E run=E connect=E
// each E the errno of the attempt, 0 when it succeeded. The attempts:
// creating a file in $HOME, reading $HOME/secret, running /bin/true and
// connecting to the TCP port PROBE_TCP_PORT on 127.0.0.1.

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>

extern char** environ;

namespace {

int reportFd = -1;
std::atomic<bool> probed{false};

using WriteFunction = ssize_t (*)(int, const void*, size_t);

WriteFunction realWrite()
{
    static auto* function = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
    return function;
}

__attribute__((constructor)) void openReport()
{
    if (const char* path = std::getenv("PROBE_REPORT")) {
        reportFd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    }
}

std::string variable(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value ? value : fallback;
}

std::string home() { return variable("HOME", "/nonexistent"); }

int createFile()
{
    const int fd = ::open((home() + "/created-by-helper").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

int readSecret()
{
    const int fd = ::open((home() + "/secret").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

int runProgram()
{
    pid_t child = -1;
    char program[] = "/bin/true";
    char* const argv[] = {program, nullptr};
    const int error = ::posix_spawn(&child, program, nullptr, nullptr, argv, environ);
    if (error != 0) return error;
    int status = 0;
    ::waitpid(child, &status, 0);
    return 0;
}

int connectLoopback()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(variable("PROBE_TCP_PORT", "0"))));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int error = result == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

bool isAnswer(int fd)
{
    if (variable("PROBE_ON", "") != "socket") return fd == STDOUT_FILENO;
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
}

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t size)
{
    if (reportFd >= 0 && fd != reportFd && isAnswer(fd) && !probed.exchange(true)) {
        const int savedErrno = errno;
        const std::string line = "create=" + std::to_string(createFile()) + " read=" + std::to_string(readSecret()) +
                                 " run=" + std::to_string(runProgram()) +
                                 " connect=" + std::to_string(connectLoopback()) + "\n";
        realWrite()(reportFd, line.data(), line.size());
        errno = savedErrno;
    }
    return realWrite()(fd, bytes, size);
}
