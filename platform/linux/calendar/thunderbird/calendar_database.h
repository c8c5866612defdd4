#pragma once
// Reading a Thunderbird calendar database without disturbing the running
// Thunderbird that may own it, nor the profile when none runs. With no
// writer at work beside it (database_files.h) the file is read as it lies,
// taking no lock and creating nothing beside it (SQLite would otherwise
// create the "-wal" and "-shm" files of a database in WAL mode and leave
// them). When the file turns out to have changed by the end of a read, it
// is read again, as it then lies when its writer has gone (three reads at
// most). When a writer is at work, it is read beside the writer as SQLite
// shares a database: read-only, never written, never checkpointed, and one
// that the writer keeps locked is waited on briefly, then left out.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/calendar/thunderbird/database_files.h"
#include "platform/linux/calendar/thunderbird/stored_items.h"

struct sqlite3;

namespace platform::thunderbird {

// The schema versions whose tables are read as this reader knows them.
inline constexpr int KNOWN_SCHEMA_VERSION = 23;

// How long a database that a writer keeps locked is waited on. A running
// Thunderbird holds its write locks for milliseconds; one that holds them
// longer is not waited for.
inline constexpr std::chrono::milliseconds BUSY_WAIT{100};

class CalendarDatabase {
public:
    // Nothing when the file cannot be opened read-only or is not a database
    // of a known schema version (the database is then left unread), or when
    // a writer keeps it locked for longer than BUSY_WAIT. Every later read
    // gives up at the deadline.
    static std::optional<CalendarDatabase> open(const std::filesystem::path& path,
                                                std::chrono::steady_clock::time_point deadline);

    // The items of the calendar with a row that may matter to [from, to)
    // (in microseconds since 1970; floating and all-day rows are let in a
    // day early and late, as their clock reading is stored as UTC): every
    // series, whose occurrences only the engine can place, every row whose
    // times come near, and every changed occurrence that replaces one that
    // would. Nothing when a table is missing or a read fails.
    std::optional<std::vector<StoredItem>> itemsNear(const std::string& calendarId, std::int64_t from, std::int64_t to);

    // Whether the database is read as it lies, no writer being at work.
    bool readAsItLies() const { return quiet.has_value(); }

private:
    struct Closer {
        void operator()(sqlite3* database) const;
    };
    using Connection = std::unique_ptr<sqlite3, Closer>;
    using Deadline = std::chrono::steady_clock::time_point;
    CalendarDatabase(std::filesystem::path path, Deadline deadline)
        : path(std::move(path)), deadline(std::make_unique<Deadline>(deadline))
    {}
    // Opens the connection as the file lies when no writer is at work,
    // else beside the writer; false when the database cannot be read.
    bool connectAsFound();
    // Opens the connection, as the file lies or beside a writer, and checks
    // the schema version.
    bool connect(bool asItLies);

    std::filesystem::path path;
    std::unique_ptr<Deadline> deadline;  // where the connection's progress check looks
    std::optional<QuietState> quiet;     // while read as it lies: the file before the reads
    Connection database;
};

}  // namespace platform::thunderbird
