// The shipped helper over a Thunderbird profile that a real Thunderbird
// wrote (fixtures/home): a local calendar "Work" and a CalDAV calendar
// "personal" with its offline cache, holding the week of the vdir fixture
// store. The same week must give the same records from both sources; a
// database that is damaged, of another schema or held by a writer costs
// only its own calendars.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "tests/linux_calendar/calendar_helper.h"
#include "tests/support/child_process.h"
#include "tests/support/prerequisite.h"
#include "tests/support/temp_folder.h"

namespace {

using calendar_test::CalendarHome;
using calendar_test::expectRecords;
using calendar_test::HelperRun;
using calendar_test::replyOf;
using calendar_test::WEEK_END;
using calendar_test::WEEK_START;
namespace fs = std::filesystem;

// Far below the time any question may take; a helper that waited on a
// locked database would pass it.
constexpr std::chrono::milliseconds ANSWER_BOUND{5000};

const fs::path FIXTURE_ROOT = fs::path(THUNDERBIRD_FIXTURES) / "home/.thunderbird";

// The fixture's one profile folder (Thunderbird names it at random).
fs::path fixtureProfileName()
{
    for (const auto& entry : fs::directory_iterator(FIXTURE_ROOT)) {
        if (entry.is_directory()) return entry.path().filename();
    }
    return {};
}

// The fixture profile copied into a home's ".thunderbird", or another root.
fs::path addProfile(const CalendarHome& home, const fs::path& root = ".thunderbird")
{
    const fs::path target = home.root() / "home" / root;
    fs::create_directories(target);
    fs::copy(FIXTURE_ROOT, target, fs::copy_options::recursive);
    return target / fixtureProfileName();
}

// One calendar of a vdir store, "Intact", with one event in the week.
void addIntactCalendar(const CalendarHome& home)
{
    fs::create_directories(home.store() / "intact");
    fs::copy(fs::path(CALENDAR_FIXTURES) / "damaged/intact", home.store() / "intact");
}

Message eventsOf(const HelperRun& run)
{
    Message reply = replyOf(run);
    EXPECT_EQ(reply["type"], "events") << reply;
    return reply.contains("events") ? reply["events"] : Message::array();
}

Message vdirEvents(const std::string& timeZone, const std::string& from = WEEK_START, const std::string& to = WEEK_END)
{
    CalendarHome home;
    home.addFixture("store");
    return eventsOf(home.run({"events", from, to}, timeZone));
}

Message vdirWeek(const std::string& timeZone) { return vdirEvents(timeZone); }

std::set<std::string> calendarsOf(const Message& events)
{
    std::set<std::string> titles;
    for (const auto& event : events) titles.insert(event["calendar"].get<std::string>());
    return titles;
}

class Database {
public:
    explicit Database(const fs::path& path) { EXPECT_EQ(sqlite3_open(path.c_str(), &database), SQLITE_OK); }
    ~Database() { sqlite3_close(database); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    int run(const std::string& sql) { return sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr); }

private:
    sqlite3* database = nullptr;
};

TEST(ThunderbirdProfile, SameRecordsAsTheVdirStore)
{
    // Tokyo and Los Angeles put the floating and all-day times elsewhere;
    // Los Angeles changes its clocks before the week, Berlin within it.
    for (const std::string timeZone : {"UTC", "Asia/Tokyo", "America/Los_Angeles"}) {
        SCOPED_TRACE(timeZone);
        CalendarHome home;
        addProfile(home);
        const Message events = eventsOf(home.run({"events", WEEK_START, WEEK_END}, timeZone));
        ASSERT_FALSE(events.empty());
        expectRecords(events, vdirWeek(timeZone));
    }
}

// The planning series' Thursday the 26th was moved to Friday: a window of
// the Thursday alone must not show it (the moved row replaces it though its
// own times are elsewhere), one of the Friday alone must.
TEST(ThunderbirdProfile, MovedOccurrenceInAndOutOfTheWindow)
{
    const std::pair<const char*, const char*> days[] = {{"1774483200000", "1774569600000"},
                                                        {"1774569600000", "1774656000000"}};
    for (const auto& [from, to] : days) {
        SCOPED_TRACE(from);
        CalendarHome home;
        addProfile(home);
        expectRecords(eventsOf(home.run({"events", from, to})), vdirEvents("UTC", from, to));
    }
}

TEST(ThunderbirdProfile, FoundInEachPlaceThunderbirdKeepsProfiles)
{
    const Message expected = vdirWeek("UTC");
    for (const fs::path root :
         {".var/app/org.mozilla.Thunderbird/.thunderbird", "snap/thunderbird/common/.thunderbird"}) {
        SCOPED_TRACE(root);
        CalendarHome home;
        addProfile(home, root);
        EXPECT_EQ(replyOf(home.run({"status"}))["access"], "granted");
        expectRecords(eventsOf(home.run({"events", WEEK_START, WEEK_END})), expected);
    }
    // A profile outside the root, named by its absolute path.
    CalendarHome home;
    const fs::path root = home.root() / "home/.thunderbird";
    fs::create_directories(root);
    fs::copy(FIXTURE_ROOT / fixtureProfileName(), home.root() / "elsewhere", fs::copy_options::recursive);
    std::ofstream(root / "profiles.ini") << "[Profile0]\nName=moved\nIsRelative=0\nPath="
                                         << (home.root() / "elsewhere").string() << "\nDefault=1\n";
    expectRecords(eventsOf(home.run({"events", WEEK_START, WEEK_END})), expected);
}

TEST(ThunderbirdProfile, StatusWithoutCalendarDatabases)
{
    CalendarHome home;
    const fs::path profile = addProfile(home);
    EXPECT_EQ(replyOf(home.run({"status"}))["access"], "granted");
    fs::remove_all(profile / "calendar-data");
    EXPECT_EQ(replyOf(home.run({"status"}))["access"], "not_determined");
}

// Each fault is done to the local calendar's database; the cached
// calendar and the vdir store are still listed in full.
TEST(ThunderbirdProfile, DamagedDatabaseCostsOnlyItsCalendars)
{
    struct Damage {
        const char* name;
        void (*apply)(const fs::path& database);
    };
    const Damage damages[] = {
        {"unknown schema version",
         [](const fs::path& file) {
             EXPECT_EQ(Database(file).run("UPDATE cal_calendar_schema_version SET version = 99"), SQLITE_OK);
         }},
        {"missing table",
         [](const fs::path& file) { EXPECT_EQ(Database(file).run("DROP TABLE cal_attendees"), SQLITE_OK); }},
        {"truncated", [](const fs::path& file) { fs::resize_file(file, 3000); }},
        {"not a database", [](const fs::path& file) { std::ofstream(file, std::ios::trunc) << "BEGIN:VCALENDAR\n"; }},
    };
    CalendarHome intactOnly;
    addIntactCalendar(intactOnly);
    const Message intact = eventsOf(intactOnly.run({"events", WEEK_START, WEEK_END}));
    ASSERT_FALSE(intact.empty());
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        CalendarHome home;
        addIntactCalendar(home);
        const fs::path profile = addProfile(home);
        damage.apply(profile / "calendar-data/local.sqlite");
        const Message events = eventsOf(home.run({"events", WEEK_START, WEEK_END}));
        std::set<std::string> expected = calendarsOf(intact);
        expected.insert("personal");
        EXPECT_EQ(calendarsOf(events), expected) << events.dump(1);
        EXPECT_EQ(events.size(), intact.size() + 2) << events.dump(1);
    }
}

// A running Thunderbird writes while the helper reads: an open write
// transaction leaves the last committed state readable; a writer that
// keeps the database to itself is waited on briefly and then left out.
// Either way the writer's own work goes through.
TEST(ThunderbirdProfile, WriterHoldingTheDatabase)
{
    const Message expected = vdirWeek("UTC");
    {
        CalendarHome home;
        const fs::path profile = addProfile(home);
        Database writer(profile / "calendar-data/local.sqlite");
        ASSERT_EQ(writer.run("BEGIN IMMEDIATE; UPDATE cal_events SET title = 'Being edited'"), SQLITE_OK);
        const HelperRun run = home.run({"events", WEEK_START, WEEK_END});
        expectRecords(eventsOf(run), expected);
        EXPECT_LT(run.elapsed, ANSWER_BOUND);
        EXPECT_EQ(writer.run("COMMIT"), SQLITE_OK);
    }
    {
        CalendarHome home;
        const fs::path profile = addProfile(home);
        Database writer(profile / "calendar-data/local.sqlite");
        ASSERT_EQ(writer.run("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; UPDATE cal_events SET title = 'Mine'"),
                  SQLITE_OK);
        const HelperRun run = home.run({"events", WEEK_START, WEEK_END});
        EXPECT_EQ(calendarsOf(eventsOf(run)), std::set<std::string>{"personal"});
        EXPECT_LT(run.elapsed, ANSWER_BOUND);
        EXPECT_EQ(writer.run("COMMIT"), SQLITE_OK);
    }
}

// Every file and folder below the folder with its content and its last
// change.
std::map<std::string, std::pair<std::string, fs::file_time_type>> filesOf(const fs::path& folder)
{
    std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).string();
        if (entry.is_directory()) {
            files[name + "/"] = {"", entry.last_write_time()};
            continue;
        }
        std::ifstream file(entry.path(), std::ios::binary);
        files[name] = {std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()),
                       fs::last_write_time(entry.path())};
    }
    return files;
}

// With Thunderbird not running, a question leaves the profile as it was:
// no file beside the databases, none changed.
TEST(ThunderbirdProfile, ProfileStaysAsItWas)
{
    CalendarHome home;
    const fs::path profile = addProfile(home);
    const auto before = filesOf(profile);
    ASSERT_TRUE(before.count("calendar-data/local.sqlite"));
    EXPECT_EQ(replyOf(home.run({"status"}))["access"], "granted");
    expectRecords(eventsOf(home.run({"events", WEEK_START, WEEK_END})), vdirWeek("UTC"));
    const auto after = filesOf(profile);
    std::set<std::string> names;
    for (const auto& [name, file] : after) names.insert(name);
    std::set<std::string> namesBefore;
    for (const auto& [name, file] : before) namesBefore.insert(name);
    EXPECT_EQ(names, namesBefore);
    EXPECT_TRUE(after == before);
}

// A writer, the SQLite shell, commits in a loop while the helper answers
// again and again: now running, now starting and going (each start makes
// the files beside the database, each end checkpoints it and removes
// them). Every commit renames two events to the same round; the helper
// must list both under one name each time (no read of half a commit), the
// local calendar each time, and the writer must never find the database
// busy (it does not wait).
TEST(ThunderbirdProfile, WriterCommittingInALoop)
{
    ASSERT_TRUE(fs::exists("/usr/bin/sqlite3")) << "the SQLite shell (package sqlite3) is missing";
    CalendarHome home;
    const fs::path profile = addProfile(home);
    const fs::path database = profile / "calendar-data/local.sqlite";
    const std::string rename =
        "BEGIN IMMEDIATE; UPDATE cal_events SET title = 'Round '||:round WHERE id = "
        "'duration-lunch@scheduler.example'; "
        "UPDATE cal_events SET title = 'Round '||:round WHERE id = '7h2k9q1m3n5p@calendar.example.com'; COMMIT;";
    const fs::path stop = home.root() / "stop";
    const fs::path failures = home.root() / "failures";
    // Odd rounds: one short-lived writer per commit; even rounds: one
    // writer committing twenty times.
    const std::string loop =
        "round=0; while [ ! -e \"$STOP\" ]; do round=$((round + 1)); "
        "if [ $((round % 2)) = 1 ]; then "
        "  sqlite3 -bail \"$DATABASE\" \".parameter set :round $round\" \"$RENAME\" || echo \"$round\" "
        ">>\"$FAILURES\"; "
        "else "
        "  i=0; while [ $i -lt 20 ]; do i=$((i + 1)); echo \".parameter set :round $round$i\"; echo \"$RENAME\"; done "
        "  | sqlite3 -bail \"$DATABASE\" || echo \"$round\" >>\"$FAILURES\"; "
        "fi; done 2>>\"$FAILURES\"";
    // Both under one name before the helper first reads.
    const auto first = test_support::run("/usr/bin/sqlite3",
                                         {"sqlite3", "-bail", database.string(), ".parameter set :round 0", rename});
    ASSERT_TRUE(first.status.exited && first.status.code == 0);
    test_support::ChildProcess writer("/bin/sh", {"sh", "-c", loop},
                                      {{"STOP", stop.string()},
                                       {"DATABASE", database.string()},
                                       {"RENAME", rename},
                                       {"FAILURES", failures.string()}});
    // The confined helper writes only the shared-memory index a writer
    // already keeps beside the database when the helper starts: a writer
    // that starts after it leaves that database out of the answer (as a
    // locked one is), never half of it.
    int answers = 0;
    int withTheDatabase = 0;
    for (; answers < 30; ++answers) {
        const Message events = eventsOf(home.run({"events", WEEK_START, WEEK_END}));
        std::map<std::string, std::string> titles;
        for (const auto& event : events) titles[event["id"].get<std::string>()] = event["title"].get<std::string>();
        const auto lunch = titles.find("duration-lunch@scheduler.example");
        const auto sync = titles.find("7h2k9q1m3n5p@calendar.example.com");
        ASSERT_EQ(lunch != titles.end(), sync != titles.end()) << events.dump(1);
        if (lunch == titles.end()) continue;
        ++withTheDatabase;
        EXPECT_EQ(lunch->second, sync->second) << "answer " << answers;
        if (lunch->second != sync->second) break;
    }
    EXPECT_GT(withTheDatabase, 0) << "no answer read the database beside its writer";
    std::ofstream(stop).flush();
    const auto ended = writer.wait(std::chrono::seconds(30));
    ASSERT_TRUE(ended && ended->exited && ended->code == 0);
    std::ifstream failed(failures);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(failed), std::istreambuf_iterator<char>()), "");
}

// Without the SQLite library the Thunderbird calendars are left out and
// the other sources answer as usual. The library is hidden by a bind mount
// of /dev/null over it in a private mount namespace.
TEST(ThunderbirdProfile, WithoutTheSqliteLibrary)
{
    TALVENOR_REQUIRE_PREREQUISITE(::geteuid() == 0, "hiding a library needs root (a private mount namespace)");
    link_map* map = nullptr;
    void* library = ::dlopen("libsqlite3.so.0", RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(library, nullptr);
    ASSERT_EQ(::dlinfo(library, RTLD_DI_LINKMAP, &map), 0);
    const std::string file = fs::canonical(map->l_name).string();
    ::dlclose(library);
    auto probe = test_support::run("/usr/bin/unshare", {"unshare", "-m", "mount", "--bind", "/dev/null", file});
    TALVENOR_REQUIRE_PREREQUISITE(probe.status.exited && probe.status.code == 0, "no private mount namespace here");

    CalendarHome home;
    addIntactCalendar(home);
    addProfile(home);
    const auto errors = home.root() / "errors";
    auto run = test_support::run(
        "/usr/bin/unshare",
        {"unshare", "-m", "/bin/sh", "-c", "mount --bind /dev/null \"$0\" && exec \"$@\" 2>\"$ERRORS\"", file,
         TALVENOR_HELPER, "--calendar", "events", WEEK_START, WEEK_END},
        {{"HOME", (home.root() / "home").string()},
         {"XDG_DATA_HOME", home.dataHome().string()},
         {"TZ", "UTC"},
         {"ERRORS", errors.string()}});
    EXPECT_TRUE(run.status.exited && run.status.code == 0);
    EXPECT_EQ(fs::file_size(errors), 0u);
    const Message reply = Message::parse(run.output);
    EXPECT_EQ(calendarsOf(reply["events"]), std::set<std::string>{"Intact"}) << reply;
}

}  // namespace
