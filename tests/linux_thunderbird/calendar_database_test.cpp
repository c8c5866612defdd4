// One Thunderbird calendar database (the fixture's local calendar, in WAL
// mode as Thunderbird keeps it) read with and without a writer beside it:
// without one nothing is created beside the file; a writer that comes and
// goes between the reads is seen; one that keeps the database locked is
// waited on for BUSY_WAIT and no longer.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "platform/linux/calendar/thunderbird/calendar_database.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
namespace thunderbird = platform::thunderbird;
using Clock = std::chrono::steady_clock;

const fs::path FIXTURE = fs::path(THUNDERBIRD_FIXTURES) / "home/.thunderbird";
constexpr const char* WORK = "9dd8b4fe-e25b-45b7-b66f-d586961a2a2b";
constexpr const char* LUNCH = "duration-lunch@scheduler.example";
// The fixture's week, in microseconds.
constexpr std::int64_t WEEK_START = 1774224000'000000;
constexpr std::int64_t WEEK_END = 1774828800'000000;

fs::path fixtureDatabase()
{
    for (const auto& entry : fs::directory_iterator(FIXTURE)) {
        if (entry.is_directory()) return entry.path() / "calendar-data/local.sqlite";
    }
    return {};
}

// Every file of the folder with its content.
std::map<std::string, std::string> contentsOf(const fs::path& folder)
{
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::ifstream file(entry.path(), std::ios::binary);
        contents[entry.path().lexically_relative(folder).string()] =
            std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    return contents;
}

class Writer {
public:
    explicit Writer(const fs::path& path) { EXPECT_EQ(sqlite3_open(path.c_str(), &database), SQLITE_OK); }
    ~Writer() { sqlite3_close(database); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    int run(const std::string& sql) { return sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr); }

private:
    sqlite3* database = nullptr;
};

class CalendarDatabase : public testing::Test {
protected:
    void SetUp() override { fs::copy_file(fixtureDatabase(), file); }

    std::optional<thunderbird::CalendarDatabase> open() const
    {
        return thunderbird::CalendarDatabase::open(file, Clock::now() + std::chrono::seconds(10));
    }

    // The title of the lunch as the database gives it; empty when the
    // calendar cannot be read.
    static std::string lunchTitle(thunderbird::CalendarDatabase& database)
    {
        auto items = database.itemsNear(WORK, WEEK_START, WEEK_END);
        if (!items) return {};
        for (const auto& item : *items) {
            if (item.id == LUNCH && !item.events.empty()) return item.events.front().title.value_or("");
        }
        return {};
    }

    test_support::TempFolder folder;
    const fs::path file = folder / "local.sqlite";
};

TEST_F(CalendarDatabase, WithoutAWriterNothingIsCreatedOrChanged)
{
    const auto before = contentsOf(folder.path());
    {
        auto database = open();
        ASSERT_TRUE(database);
        EXPECT_TRUE(database->readAsItLies());
        EXPECT_EQ(lunchTitle(*database), "Lunch with the team");
        EXPECT_EQ(lunchTitle(*database), "Lunch with the team");
    }
    EXPECT_EQ(contentsOf(folder.path()), before);
}

TEST_F(CalendarDatabase, WriterAtWorkIsReadBeside)
{
    Writer writer(file);
    ASSERT_EQ(writer.run("BEGIN IMMEDIATE; UPDATE cal_events SET title = 'Being edited'"), SQLITE_OK);
    auto database = open();
    ASSERT_TRUE(database);
    EXPECT_FALSE(database->readAsItLies());
    EXPECT_EQ(lunchTitle(*database), "Lunch with the team");  // the last commit
    EXPECT_EQ(writer.run("COMMIT"), SQLITE_OK);
    EXPECT_EQ(lunchTitle(*database), "Being edited");
}

// A writer that came and went after the database was opened changed the
// file under the reader: the read is done again, still as the file lies.
TEST_F(CalendarDatabase, WriterThatCameMeanwhileIsSeen)
{
    auto database = open();
    ASSERT_TRUE(database);
    ASSERT_TRUE(database->readAsItLies());
    EXPECT_EQ(lunchTitle(*database), "Lunch with the team");
    {
        Writer writer(file);
        ASSERT_EQ(
            writer.run(
                "UPDATE cal_events SET title = 'Moved to Thursday' WHERE id = 'duration-lunch@scheduler.example'"),
            SQLITE_OK);
    }
    ASSERT_FALSE(fs::exists(folder / "local.sqlite-wal"));  // checkpointed when the writer closed
    const auto afterWriter = contentsOf(folder.path());
    EXPECT_EQ(lunchTitle(*database), "Moved to Thursday");
    EXPECT_TRUE(database->readAsItLies());
    EXPECT_EQ(contentsOf(folder.path()), afterWriter);
}

// A writer keeping the database to itself is waited on for BUSY_WAIT, and
// then the database is left unread.
TEST_F(CalendarDatabase, LockedDatabaseIsWaitedOnBriefly)
{
    // Far more than opening and reading a database takes when nothing waits.
    constexpr auto SLACK = std::chrono::milliseconds(200);
    Writer writer(file);
    ASSERT_EQ(writer.run("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; UPDATE cal_events SET title = 'Mine'"),
              SQLITE_OK);
    const auto start = Clock::now();
    const auto database = open();
    const auto waited = Clock::now() - start;
    EXPECT_FALSE(database);
    EXPECT_GE(waited, thunderbird::BUSY_WAIT);
    EXPECT_LT(waited, thunderbird::BUSY_WAIT + SLACK);
    EXPECT_EQ(writer.run("COMMIT"), SQLITE_OK);
}

}  // namespace
