#pragma once
// Whether a Thunderbird calendar database has a writer at work beside it,
// told from the files around it: SQLite keeps a "-wal" file beside a
// database in WAL mode while any connection has it open (Thunderbird's
// are), and a "-journal" beside one in the older mode while a write is
// under way. Without either, the database can be read as it lies, creating
// nothing beside it, as long as the file has not changed by the end.

#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <optional>

namespace platform::thunderbird {

// What identifies the database file's content at one moment: the file and
// its last change.
struct QuietState {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const QuietState& other) const;
};

// The database file's state while no writer is at work beside it; nothing
// when a "-wal" or "-journal" file is beside it, or when the files cannot
// be looked at (a writer may then be at work).
std::optional<QuietState> quietState(const std::filesystem::path& database);

}  // namespace platform::thunderbird
