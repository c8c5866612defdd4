#include "platform/linux/procfs/own_processes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>

#include "platform/linux/procfs/flatpak_info.h"
#include "platform/linux/system_roots.h"

namespace platform::procfs {
namespace {

// The longest command name the kernel keeps (TASK_COMM_LEN less its NUL).
constexpr std::size_t COMMAND_NAME_LIMIT = 15;
// More than any status text, or any /.flatpak-info Flatpak writes.
constexpr std::size_t READ_LIMIT = 16384;

std::string processPath(std::int32_t pid, const char* entry)
{
    return std::string(systemRoots().processes) + "/" + std::to_string(pid) + "/" + entry;
}

// A file inside another process's root is that process's to make: it is
// read only when it is a regular file and not a link (which would be
// followed from the helper's own root).
enum class Kind { ProcEntry, OtherRootsFile };

std::optional<std::string> readSmallFile(const std::string& path, Kind kind = Kind::ProcEntry)
{
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (kind == Kind::OtherRootsFile ? O_NOFOLLOW : 0);
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) return std::nullopt;
    struct stat facts {};
    if (kind == Kind::OtherRootsFile && (::fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode))) {
        ::close(fd);
        return std::nullopt;
    }
    std::string text(READ_LIMIT, '\0');
    std::size_t filled = 0;
    while (filled < text.size()) {
        const ssize_t got = ::read(fd, text.data() + filled, text.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    text.resize(filled);
    return text;
}

std::string_view withoutLineFeed(std::string_view text)
{
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    return text;
}

// The file name of the process's executable; unreadable for another
// user's process, and nothing for a kernel thread.
std::optional<std::string> executableName(std::int32_t pid)
{
    char target[PATH_MAX];
    const ssize_t length = ::readlink(processPath(pid, "exe").c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return std::nullopt;
    std::string_view path(target, static_cast<std::size_t>(length));
    constexpr std::string_view DELETED = " (deleted)";
    if (path.size() > DELETED.size() && path.substr(path.size() - DELETED.size()) == DELETED) {
        path.remove_suffix(DELETED.size());
    }
    return std::string(path.substr(path.rfind('/') + 1));
}

}  // namespace

std::optional<std::int32_t> threadGroupInStatus(std::string_view status)
{
    constexpr std::string_view KEY = "Tgid:";
    std::size_t at = 0;
    while (status.compare(at, KEY.size(), KEY) != 0) {
        at = status.find('\n', at);
        if (at == std::string_view::npos) return std::nullopt;
        ++at;
    }
    at += KEY.size();
    while (at < status.size() && (status[at] == ' ' || status[at] == '\t')) ++at;
    std::int32_t group = 0;
    const char* const end = status.data() + status.size();
    const auto [next, error] = std::from_chars(status.data() + at, end, group);
    if (error != std::errc() || group <= 0 || (next != end && *next != '\n')) return std::nullopt;
    return group;
}

bool isOwnProcess(std::int32_t pid, std::string_view program)
{
    if (pid <= 0) return false;
    // /proc answers for a thread's id too, though it lists only processes.
    const auto status = readSmallFile(processPath(pid, "status"));
    if (!status || threadGroupInStatus(*status) != pid) return false;
    if (program.empty()) return true;
    const auto command = readSmallFile(processPath(pid, "comm"));
    if (command && withoutLineFeed(*command) == program.substr(0, COMMAND_NAME_LIMIT)) return true;
    return executableName(pid) == program;
}

std::optional<std::string> sandboxAppId(std::int32_t pid)
{
    if (pid <= 0) return std::nullopt;
    const auto info = readSmallFile(processPath(pid, "root/.flatpak-info"), Kind::OtherRootsFile);
    if (!info) return std::nullopt;
    return appIdInFlatpakInfo(*info);
}

}  // namespace platform::procfs
