#pragma once
// Reading a Thunderbird calendar database without disturbing the running
// Thunderbird that may own it: opened read-only, never written, never
// checkpointed; a database another process keeps locked is waited on
// briefly, then left out.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/calendar/thunderbird/stored_items.h"

struct sqlite3;

namespace platform::thunderbird {

// The schema versions whose tables are read as this reader knows them.
inline constexpr int KNOWN_SCHEMA_VERSION = 23;

class CalendarDatabase {
public:
    // Nothing when the file cannot be opened read-only or is not a database
    // of a known schema version (the database is then left unread). Every
    // later read gives up at the deadline.
    static std::optional<CalendarDatabase> open(const std::filesystem::path& path,
                                                std::chrono::steady_clock::time_point deadline);

    // The items of the calendar with a row that may matter to [from, to)
    // (in microseconds since 1970; floating and all-day rows are let in a
    // day early and late, as their clock reading is stored as UTC): every
    // series, whose occurrences only the engine can place, every row whose
    // times come near, and every changed occurrence that replaces one that
    // would. Nothing when a table is missing or a read fails.
    std::optional<std::vector<StoredItem>> itemsNear(const std::string& calendarId, std::int64_t from,
                                                     std::int64_t to) const;

private:
    struct Closer {
        void operator()(sqlite3* database) const;
    };
    using Deadline = std::chrono::steady_clock::time_point;
    CalendarDatabase(sqlite3* database, std::unique_ptr<Deadline> deadline)
        : deadline(std::move(deadline)), database(database)
    {}
    std::unique_ptr<Deadline> deadline;  // where the connection's progress check looks
    std::unique_ptr<sqlite3, Closer> database;
};

}  // namespace platform::thunderbird
