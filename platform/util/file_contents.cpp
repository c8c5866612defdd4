#include "platform/util/file_contents.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace platform::util {
namespace {

// Most event files are a few kilobytes: one read of this size takes them
// whole, and a read that comes back short has met the end of the file.
constexpr std::size_t FIRST_READ_SIZE = 64 * 1024;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : descriptor(fd) {}
    ~FileDescriptor()
    {
        if (descriptor >= 0) ::close(descriptor);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return descriptor; }

private:
    int descriptor;
};

// Non-blocking, so that a pipe that happens to carry a calendar name cannot
// hold the process up; it is refused by the type check.
constexpr int OPEN_FLAGS = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// Appends the rest of the file from the current offset; false on a read error.
bool readToEnd(int fd, std::string& contents, std::size_t expectedSize)
{
    std::size_t filled = contents.size();
    contents.resize(std::max(expectedSize, filled));
    while (filled < contents.size()) {
        ssize_t got = ::read(fd, contents.data() + filled, contents.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;  // the file shrank meanwhile
        filled += static_cast<std::size_t>(got);
    }
    contents.resize(filled);
    return true;
}

// Checks the type and size of an open file and reads what follows the
// bytes already in contents.
std::optional<std::string> checkedRest(int fd, std::string contents, std::size_t maximumSize)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    if (static_cast<std::size_t>(info.st_size) > maximumSize) return std::nullopt;
    if (!readToEnd(fd, contents, static_cast<std::size_t>(info.st_size))) return std::nullopt;
    return contents;
}

std::optional<std::string> readRegularFile(int fd, std::size_t maximumSize)
{
    thread_local std::array<char, FIRST_READ_SIZE> buffer;
    ssize_t got;
    do {
        got = ::read(fd, buffer.data(), buffer.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) return std::nullopt;
    std::string contents(buffer.data(), static_cast<std::size_t>(got));
    if (contents.size() < buffer.size()) {
        if (contents.size() > maximumSize) return std::nullopt;
        return contents;
    }
    return checkedRest(fd, std::move(contents), maximumSize);
}

}  // namespace

std::optional<std::string> fileContents(const std::string& path, std::size_t maximumSize)
{
    FileDescriptor file(::open(path.c_str(), OPEN_FLAGS));
    if (file.get() < 0) return std::nullopt;
    return checkedRest(file.get(), {}, maximumSize);
}

std::optional<std::string> fileContentsAt(int folderDescriptor, const std::string& name, std::size_t maximumSize,
                                          bool knownRegular)
{
    FileDescriptor file(::openat(folderDescriptor, name.c_str(), OPEN_FLAGS));
    if (file.get() < 0) return std::nullopt;
    if (knownRegular) return readRegularFile(file.get(), maximumSize);
    return checkedRest(file.get(), {}, maximumSize);
}

}  // namespace platform::util
