// Files no calendar application would write: a binary file, a VEVENT cut
// off, impossible values, lines that begin or end nothing, a 50 MB file,
// components nested beyond reason, a pipe, an unreadable file, rules that
// never end. The helper lists what it can read and nothing else, and says
// nothing on standard error.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/linux_calendar/calendar_helper.h"
#include "tests/support/prerequisite.h"

namespace {

using calendar_test::CalendarHome;
using calendar_test::replyOf;
using calendar_test::WEEK_END;
using calendar_test::WEEK_START;

void writeBinaryFile(const std::filesystem::path& file)
{
    std::ofstream out(file, std::ios::binary);
    for (int round = 0; round < 64; ++round) {
        for (int byte = 0; byte < 256; ++byte) out.put(static_cast<char>((byte * 7 + round) & 0xFF));
    }
}

// A calendar of 50 MB whose every event lies in the window.
void writeHugeFile(const std::filesystem::path& file)
{
    std::ofstream out(file, std::ios::binary);
    out << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Talvenor Tests//Export//EN\r\n";
    for (long i = 0; out.tellp() < 50L * 1024 * 1024; ++i) {
        out << "BEGIN:VEVENT\r\nUID:huge-" << i << "\r\nDTSTAMP:20260301T000000Z\r\nDTSTART:20260323T0" << i % 10
            << "0000Z\r\nDURATION:PT1H\r\nSUMMARY:From the huge file\r\nEND:VEVENT\r\n";
    }
    out << "END:VCALENDAR\r\n";
}

// Valid calendars nested 190 000 deep around one event in the window.
void writeDeeplyNestedFile(const std::filesystem::path& file)
{
    std::ofstream out(file, std::ios::binary);
    constexpr int DEPTH = 190000;
    for (int i = 0; i < DEPTH; ++i) out << "BEGIN:VCALENDAR\r\n";
    out << "BEGIN:VEVENT\r\nUID:deep\r\nDTSTART:20260325T100000Z\r\nSUMMARY:Deep\r\nEND:VEVENT\r\n";
    for (int i = 0; i < DEPTH; ++i) out << "END:VCALENDAR\r\n";
}

std::vector<std::string> titlesOf(const Message& reply)
{
    std::vector<std::string> titles;
    for (const auto& event : reply["events"]) titles.push_back(event["title"]);
    return titles;
}

TEST(DamagedStore, ListsTheEventsItCanReadAndNothingBreaks)
{
    CalendarHome home;
    home.addFixture("damaged");
    const auto broken = home.store() / "broken";
    writeBinaryFile(broken / "binary.ics");
    writeHugeFile(broken / "huge.ics");
    writeDeeplyNestedFile(broken / "deep.ics");
    ASSERT_EQ(::mkfifo((broken / "pipe.ics").c_str(), 0644), 0);
    std::filesystem::create_directories(broken / "folder.ics");

    const auto run = home.run({"events", WEEK_START, WEEK_END}, "Asia/Tokyo");
    const auto reply = replyOf(run);
    // The bad zone name is no file name to follow: the local zone is used.
    EXPECT_EQ(titlesOf(reply), (std::vector<std::string>{"Stand-up", "Strange zone \xEF\xBF\xBD", "Stray lines"}));
    ASSERT_EQ(reply["events"].size(), 3u);
    EXPECT_EQ(reply["events"][1]["start"], "2026-03-26T01:00:00Z");
    // Generous: reading this store takes milliseconds.
    EXPECT_LT(run.elapsed, std::chrono::seconds(10));
}

TEST(DamagedStore, UnreadableFileIsSkipped)
{
    TALVENOR_REQUIRE_PREREQUISITE(calendar_test::canRunUnprivileged(), "cannot run the helper as an unprivileged user");
    CalendarHome home;
    home.addFixture("damaged");
    home.addFixture("store");
    home.openToEveryone();
    std::filesystem::permissions(home.store() / "work/duration.ics", std::filesystem::perms::none);
    std::filesystem::permissions(home.store() / "personal", std::filesystem::perms::none);

    const auto titles = titlesOf(replyOf(home.run({"events", WEEK_START, WEEK_END}, "Asia/Tokyo", "C", true)));
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Lunch with the team"), 0);
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Day off"), 0);
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Stand-up"), 1);
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Offsite"), 1);
}

// A rule repeating every second without end, one counted from 1900, one
// that never matches a day: the helper still answers at once with the
// earliest occurrences.
TEST(DamagedStore, EndlessRulesStayBounded)
{
    CalendarHome home;
    home.addFixture("endless");
    const auto run = home.run({"events", WEEK_START, WEEK_END});
    const auto events = replyOf(run)["events"];
    ASSERT_EQ(events.size(), 50u);
    EXPECT_EQ(events.front()["start"], "2026-03-23T00:00:00Z");
    EXPECT_EQ(events.front()["end"], "2026-03-23T00:00:01Z");
    EXPECT_EQ(events.back()["start"], "2026-03-23T00:00:49Z");
    for (const auto& event : events) EXPECT_EQ(event["id"], "every-second@example.org");
    EXPECT_LT(run.elapsed, std::chrono::seconds(10));
}

}  // namespace
