// Parent lookups through /proc/PID/stat.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/linux/procfs/stat_line.h"
#include "platform/process.h"

namespace platform {
namespace {

// The stat line is short; the command name in it is at most 64 bytes.
constexpr std::size_t STAT_READ_LIMIT = 1024;

std::optional<std::string> readStat(std::int32_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text(STAT_READ_LIMIT, '\0');
    ssize_t got;
    do {
        got = ::read(fd, text.data(), text.size());
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    if (got <= 0) return std::nullopt;
    text.resize(static_cast<std::size_t>(got));
    return text;
}

}  // namespace

std::optional<std::int32_t> parentProcessID(std::int32_t pid)
{
    if (pid <= 0) return std::nullopt;
    auto stat = readStat(pid);
    if (!stat) return std::nullopt;
    return procfs::parentInStatLine(*stat);
}

}  // namespace platform
