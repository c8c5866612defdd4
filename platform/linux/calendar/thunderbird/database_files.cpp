#include "platform/linux/calendar/thunderbird/database_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace platform::thunderbird {
namespace {

// SQLite's names for the files it keeps beside a database.
constexpr const char* WRITER_FILE_SUFFIXES[] = {"-wal", "-journal"};

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Whether the file is known to be absent.
bool absent(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) != 0 && errno == ENOENT;
}

}  // namespace

bool QuietState::operator==(const QuietState& other) const
{
    return device == other.device && inode == other.inode && size == other.size && sameTime(modified, other.modified) &&
           sameTime(changed, other.changed);
}

std::optional<QuietState> quietState(const std::filesystem::path& database)
{
    for (const char* suffix : WRITER_FILE_SUFFIXES) {
        if (!absent(database.string() + suffix)) return std::nullopt;
    }
    struct stat status {};
    if (::stat(database.c_str(), &status) != 0) return std::nullopt;
    return QuietState{status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
}

}  // namespace platform::thunderbird
