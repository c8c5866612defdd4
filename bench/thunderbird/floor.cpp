// The floor for the Thunderbird benchmark: the least a program on the same
// libraries does for the same answer. It opens the calendar database
// read-only, selects the rows the helper selects (those near the window,
// every recurring item and changed occurrence), reads the participants,
// properties, parameters and rules of each, and expands each rule with the
// iCalendar library's iterator on the clock of the zone the start was
// stored in (a weekly meeting stays at its hour across a clock change),
// counting the occurrences that touch the window. It builds no records.
//
//   thunderbird_floor DATABASE CALENDAR_ID FROM_SECONDS TO_SECONDS

#include <libical/ical.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

constexpr std::int64_t MICRO = 1'000'000;
constexpr std::int64_t DAY = 86'400 * MICRO;

// The zone a stored start names, read once from the system's zone file;
// UTC for "UTC" and "floating" (stored as if UTC) and for a name without
// a file.
icaltimezone* zoneNamed(const std::string& name)
{
    static std::map<std::string, icaltimezone*> zones;
    auto found = zones.find(name);
    if (found != zones.end()) return found->second;
    icaltimezone* zone = icaltimezone_get_utc_timezone();
    icalcomponent* description =
        name == "UTC" || name == "floating" ? nullptr : icaltzutil_fetch_timezone(name.c_str());
    if (description) {
        zone = icaltimezone_new();
        icaltimezone_set_component(zone, description);
    }
    return zones[name] = zone;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) return 2;
    const std::string calendar = argv[2];
    const std::int64_t from = std::atoll(argv[3]) * MICRO;
    const std::int64_t to = std::atoll(argv[4]) * MICRO;
    sqlite3* database = nullptr;
    const std::string uri = std::string("file:") + argv[1] + "?mode=ro";
    if (sqlite3_open_v2(uri.c_str(), &database, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) return 1;
    sqlite3_stmt* events = nullptr;
    sqlite3_stmt* rules = nullptr;
    sqlite3_stmt* attendees = nullptr;
    sqlite3_stmt* properties = nullptr;
    sqlite3_stmt* parameters = nullptr;
    sqlite3_prepare_v2(database,
                       "SELECT id, event_start, event_end, event_start_tz FROM cal_events WHERE cal_id = ?1 AND "
                       "((recurrence_id IS NULL AND id IN (SELECT item_id FROM cal_recurrence WHERE cal_id = ?1)) OR "
                       "(event_start < ?3 AND event_end > ?2) OR (recurrence_id < ?3 AND recurrence_id + "
                       "COALESCE((SELECT MAX(series.event_end - series.event_start) FROM cal_events AS series WHERE "
                       "series.id = cal_events.id AND series.cal_id = ?1 AND series.recurrence_id IS NULL), 0) > ?2))",
                       -1, &events, nullptr);
    sqlite3_prepare_v2(database, "SELECT icalString FROM cal_recurrence WHERE cal_id = ?1 AND item_id = ?2", -1, &rules,
                       nullptr);
    sqlite3_prepare_v2(database, "SELECT icalString FROM cal_attendees WHERE cal_id = ?1 AND item_id = ?2", -1,
                       &attendees, nullptr);
    sqlite3_prepare_v2(database, "SELECT key, value FROM cal_properties WHERE cal_id = ?1 AND item_id = ?2", -1,
                       &properties, nullptr);
    sqlite3_prepare_v2(database, "SELECT key1, key2, value FROM cal_parameters WHERE cal_id = ?1 AND item_id = ?2", -1,
                       &parameters, nullptr);
    if (!events || !rules || !attendees || !properties || !parameters) return 1;
    sqlite3_bind_text(events, 1, calendar.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(events, 2, from - DAY);
    sqlite3_bind_int64(events, 3, to + DAY);
    long occurrences = 0;
    std::size_t bytes = 0;
    while (sqlite3_step(events) == SQLITE_ROW) {
        const std::string id = reinterpret_cast<const char*>(sqlite3_column_text(events, 0));
        const std::int64_t start = sqlite3_column_int64(events, 1);
        const std::int64_t length = sqlite3_column_int64(events, 2) - start;
        const unsigned char* zoneName = sqlite3_column_text(events, 3);
        icaltimezone* zone = zoneNamed(zoneName ? reinterpret_cast<const char*>(zoneName) : "UTC");
        for (sqlite3_stmt* rows : {attendees, properties, parameters}) {
            sqlite3_reset(rows);
            sqlite3_bind_text(rows, 1, calendar.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(rows, 2, id.c_str(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(rows) == SQLITE_ROW) bytes += static_cast<std::size_t>(sqlite3_column_bytes(rows, 0));
        }
        sqlite3_reset(rules);
        sqlite3_bind_text(rules, 1, calendar.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(rules, 2, id.c_str(), -1, SQLITE_TRANSIENT);
        bool recurring = false;
        while (sqlite3_step(rules) == SQLITE_ROW) {
            const std::string line = reinterpret_cast<const char*>(sqlite3_column_text(rules, 0));
            if (line.rfind("RRULE:", 0) != 0) continue;
            recurring = true;
            const icalrecurrencetype rule = icalrecurrencetype_from_string(line.c_str() + 6);
            const icaltimetype first = icaltime_from_timet_with_zone(static_cast<time_t>(start / MICRO), 0, zone);
            icalrecur_iterator* iterator = icalrecur_iterator_new(rule, first);
            if (!iterator) continue;
            for (icaltimetype next = icalrecur_iterator_next(iterator); !icaltime_is_null_time(next);
                 next = icalrecur_iterator_next(iterator)) {
                const std::int64_t at = static_cast<std::int64_t>(icaltime_as_timet_with_zone(next, zone)) * MICRO;
                if (at >= to) break;
                if (at + length > from) ++occurrences;
            }
            icalrecur_iterator_free(iterator);
        }
        if (!recurring && start < to && start + length > from) ++occurrences;
    }
    sqlite3_finalize(events);
    sqlite3_finalize(rules);
    sqlite3_finalize(attendees);
    sqlite3_finalize(properties);
    sqlite3_finalize(parameters);
    sqlite3_close(database);
    std::printf("%ld %zu\n", occurrences, bytes);
    return 0;
}
