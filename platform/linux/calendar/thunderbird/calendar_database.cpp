#include "platform/linux/calendar/thunderbird/calendar_database.h"

#include <utility>

#include "platform/linux/calendar/thunderbird/libsqlite.h"

namespace platform::thunderbird {
namespace {

using Clock = std::chrono::steady_clock;

// How many times a file that changes under the reads is read as it lies
// before it is read beside its writer.
constexpr int READS_AS_IT_LIES = 3;
// How many of the library's steps run between two looks at the deadline.
constexpr int STEPS_BETWEEN_CHECKS = 1000;
// Floating and all-day rows store their clock reading as UTC; the local
// zone may stand up to a day from it.
constexpr std::int64_t DAY_MICROSECONDS = 86'400'000'000;

class Statement {
public:
    Statement(sqlite3* database, const char* sql)
    {
        if (libsqlite::sqlite3_prepare_v2(database, sql, -1, &statement, nullptr) != SQLITE_OK) {
            libsqlite::sqlite3_finalize(statement);
            statement = nullptr;
        }
    }
    ~Statement() { libsqlite::sqlite3_finalize(statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool prepared() const { return statement != nullptr; }

    void bind(int index, const std::string& text)
    {
        libsqlite::sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    void bind(int index, std::int64_t number) { libsqlite::sqlite3_bind_int64(statement, index, number); }

    // True for a row; false at the end, with failed set when a step failed.
    bool step()
    {
        const int result = libsqlite::sqlite3_step(statement);
        if (result == SQLITE_ROW) return true;
        if (result != SQLITE_DONE) failed = true;
        return false;
    }
    void reset() { libsqlite::sqlite3_reset(statement); }

    bool isNull(int column) const { return libsqlite::sqlite3_column_type(statement, column) == SQLITE_NULL; }
    std::string text(int column) const
    {
        const unsigned char* value = libsqlite::sqlite3_column_text(statement, column);
        return value ? reinterpret_cast<const char*>(value) : "";
    }
    std::optional<std::string> optionalText(int column) const
    {
        if (isNull(column)) return std::nullopt;
        return text(column);
    }
    std::optional<std::int64_t> number(int column) const
    {
        if (isNull(column)) return std::nullopt;
        return libsqlite::sqlite3_column_int64(statement, column);
    }
    std::optional<StoredTime> time(int column, int zoneColumn) const
    {
        auto microseconds = number(column);
        if (!microseconds) return std::nullopt;
        return StoredTime{*microseconds, text(zoneColumn)};
    }

    bool failed = false;

private:
    sqlite3_stmt* statement = nullptr;
};

int pastDeadline(void* deadline) { return Clock::now() > *static_cast<Clock::time_point*>(deadline) ? 1 : 0; }

// The file as a read-only URI: a path may hold characters a URI gives a
// meaning to. Read as it lies ("immutable"), SQLite takes no lock and
// looks for no file beside it.
std::string readOnlyUri(const std::filesystem::path& path, bool asItLies)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const unsigned char c : path.string()) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                           c == '.' || c == '-' || c == '_' || c == '~';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += HEX[c >> 4];
            uri += HEX[c & 0xF];
        }
    }
    return uri + (asItLies ? "?mode=ro&immutable=1" : "?mode=ro");
}

// The rows that may matter to the window: ?1 the calendar, ?2 and ?3 the
// window widened by a day each way. Every series (only the engine can place
// its occurrences), every row whose own times come near, and every changed
// occurrence that replaces one that would come near (its recurrence id and
// the series' length). The table is scanned, not walked through its id
// index: the few rows selected are sorted faster than every row is looked up.
constexpr const char* EVENTS_SQL =
    "SELECT id, title, flags, event_start, event_start_tz, event_end, event_end_tz, recurrence_id, "
    "recurrence_id_tz, event_stamp, last_modified FROM cal_events NOT INDEXED WHERE "
    "cal_id = ?1 AND ((recurrence_id IS NULL AND id IN (SELECT item_id FROM cal_recurrence WHERE cal_id = ?1)) OR "
    "((event_start IS NULL OR event_start < ?3) AND (event_end IS NULL OR event_end > ?2)) OR "
    "(recurrence_id < ?3 AND recurrence_id + COALESCE((SELECT MAX(series.event_end - series.event_start) "
    "FROM cal_events AS series WHERE series.id = cal_events.id AND series.cal_id = ?1 AND "
    "series.recurrence_id IS NULL), 0) > ?2)) "
    "ORDER BY id, recurrence_id IS NOT NULL, recurrence_id";
// The other tables' rows of one item (?1 the calendar, ?2 the item), found
// through their (calendar, item) index.
constexpr const char* RECURRENCE_SQL = "SELECT icalString FROM cal_recurrence WHERE cal_id = ?1 AND item_id = ?2";
constexpr const char* ATTENDEES_SQL =
    "SELECT icalString, recurrence_id FROM cal_attendees WHERE cal_id = ?1 AND item_id = ?2";
constexpr const char* PROPERTIES_SQL =
    "SELECT key, value, recurrence_id FROM cal_properties WHERE cal_id = ?1 AND item_id = ?2";
constexpr const char* PARAMETERS_SQL =
    "SELECT key1, key2, value, recurrence_id FROM cal_parameters WHERE cal_id = ?1 AND item_id = ?2";

bool hasTable(sqlite3* database, const char* name)
{
    Statement statement(database, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    if (!statement.prepared()) return false;
    statement.bind(1, std::string(name));
    return statement.step();
}

// The row of the item that a recurrence id (none for the series) names.
StoredEvent* eventOf(StoredItem& item, const std::optional<std::int64_t>& recurrenceId)
{
    for (StoredEvent& event : item.events) {
        const auto own = event.recurrenceId ? std::optional(event.recurrenceId->microseconds) : std::nullopt;
        if (own == recurrenceId) return &event;
    }
    return nullptr;
}

// The rules, participants, properties and parameters of one item.
bool readItemRows(StoredItem& item, Statement& recurrence, Statement& attendees, Statement& properties,
                  Statement* parameters)
{
    for (Statement* rows : {&recurrence, &attendees, &properties, parameters}) {
        if (!rows) continue;
        rows->reset();
        rows->bind(2, item.id);
    }
    while (recurrence.step()) item.recurrenceLines.push_back(recurrence.text(0));
    while (attendees.step()) {
        if (StoredEvent* event = eventOf(item, attendees.number(1))) {
            event->participantLines.push_back(attendees.text(0));
        }
    }
    while (properties.step()) {
        if (StoredEvent* event = eventOf(item, properties.number(2))) {
            event->properties.push_back({properties.text(0), properties.text(1), {}});
        }
    }
    if (parameters) {
        while (parameters->step()) {
            StoredEvent* event = eventOf(item, parameters->number(3));
            if (!event) continue;
            for (StoredProperty& property : event->properties) {
                if (property.name == parameters->text(0)) {
                    property.parameters.emplace_back(parameters->text(1), parameters->text(2));
                }
            }
        }
    }
    return !recurrence.failed && !attendees.failed && !properties.failed && !(parameters && parameters->failed);
}

std::optional<std::vector<StoredItem>> readItems(Statement& events, Statement& recurrence, Statement& attendees,
                                                 Statement& properties, Statement* parameters,
                                                 const std::string& calendarId, std::int64_t from, std::int64_t to)
{
    std::vector<StoredItem> items;
    events.bind(1, calendarId);
    events.bind(2, from - DAY_MICROSECONDS);
    events.bind(3, to + DAY_MICROSECONDS);
    while (events.step()) {
        std::string id = events.text(0);
        if (items.empty() || items.back().id != id) items.push_back({std::move(id), {}, {}});
        items.back().events.push_back({events.optionalText(1),
                                       events.number(2).value_or(0),
                                       events.time(3, 4),
                                       events.time(5, 6),
                                       events.time(7, 8),
                                       events.number(9),
                                       events.number(10),
                                       {},
                                       {}});
    }
    if (events.failed) return std::nullopt;

    for (Statement* rows : {&recurrence, &attendees, &properties, parameters}) {
        if (rows) rows->bind(1, calendarId);
    }
    for (StoredItem& item : items) {
        if (!readItemRows(item, recurrence, attendees, properties, parameters)) return std::nullopt;
    }
    return items;
}

std::optional<std::vector<StoredItem>> readItemsNear(sqlite3* connection, const std::string& calendarId,
                                                     std::int64_t from, std::int64_t to)
{
    if (!connection) return std::nullopt;
    Statement events(connection, EVENTS_SQL);
    Statement recurrence(connection, RECURRENCE_SQL);
    Statement attendees(connection, ATTENDEES_SQL);
    Statement properties(connection, PROPERTIES_SQL);
    // Older databases have no parameters table; their properties have none.
    std::optional<Statement> parameters;
    if (hasTable(connection, "cal_parameters")) parameters.emplace(connection, PARAMETERS_SQL);
    if (!events.prepared() || !recurrence.prepared() || !attendees.prepared() || !properties.prepared() ||
        (parameters && !parameters->prepared())) {
        return std::nullopt;
    }

    // One read transaction: every table is read as of the same commit, and
    // the file is locked once, not once per statement.
    Statement begin(connection, "BEGIN");
    Statement end(connection, "COMMIT");
    if (!begin.prepared() || !end.prepared()) return std::nullopt;
    begin.step();
    if (begin.failed) return std::nullopt;
    auto items =
        readItems(events, recurrence, attendees, properties, parameters ? &*parameters : nullptr, calendarId, from, to);
    end.step();
    return items;
}

}  // namespace

void CalendarDatabase::Closer::operator()(sqlite3* database) const { libsqlite::sqlite3_close(database); }

std::optional<CalendarDatabase> CalendarDatabase::open(const std::filesystem::path& path, Clock::time_point deadline)
{
    if (!libsqlite::available()) return std::nullopt;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    CalendarDatabase database(path, deadline);
    if (!database.connectAsFound()) return std::nullopt;
    return database;
}

bool CalendarDatabase::connectAsFound()
{
    // The state is taken before the first read, so that a read as the file
    // lies is known to be whole when the state is the same after it.
    quiet = quietState(path);
    if (quiet) {
        if (connect(true)) return true;
        if (quietState(path) == quiet) return false;  // the file itself cannot be read
        quiet.reset();                                // a writer came: read beside it
    }
    return connect(false);
}

bool CalendarDatabase::connect(bool asItLies)
{
    sqlite3* connection = nullptr;
    const int opened = libsqlite::sqlite3_open_v2(readOnlyUri(path, asItLies).c_str(), &connection,
                                                  SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    database.reset(connection);
    if (opened != SQLITE_OK) return false;
    libsqlite::sqlite3_busy_timeout(connection, static_cast<int>(BUSY_WAIT.count()));
    libsqlite::sqlite3_progress_handler(connection, STEPS_BETWEEN_CHECKS, pastDeadline, deadline.get());
    Statement version(connection, "SELECT version FROM cal_calendar_schema_version");
    return version.prepared() && version.step() && version.number(0) == KNOWN_SCHEMA_VERSION;
}

std::optional<std::vector<StoredItem>> CalendarDatabase::itemsNear(const std::string& calendarId, std::int64_t from,
                                                                   std::int64_t to)
{
    for (int read = 1; quiet; ++read) {
        auto items = readItemsNear(database.get(), calendarId, from, to);
        if (quietState(path) == quiet) return items;
        // The file changed under the read: read it again, as it lies now
        // when its writer has gone, and beside the writer when one is at
        // work or the changes keep coming.
        if (read == READS_AS_IT_LIES) {
            quiet.reset();
            if (!connect(false)) return std::nullopt;
        } else if (!connectAsFound()) {
            return std::nullopt;
        }
    }
    return readItemsNear(database.get(), calendarId, from, to);
}

}  // namespace platform::thunderbird
