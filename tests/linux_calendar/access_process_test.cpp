// Calendar access follows the state of the store folder, and a request for
// access creates it.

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

Message accessReply(const std::string& word) { return Message{{"type", "calendar"}, {"access", word}}; }

Message eventsError(const std::string& word) { return Message{{"type", "events"}, {"error", word}}; }

const Message BAD_RANGE = Message::parse(R"({"type":"events","error":"bad_range"})");

TEST(Access, NoStoreFolderIsNotDetermined)
{
    CalendarHome home;
    EXPECT_EQ(replyOf(home.run({"status"})), accessReply("not_determined"));
    EXPECT_EQ(replyOf(home.run({"events", WEEK_START, WEEK_END})), eventsError("not_determined"));
    EXPECT_EQ(replyOf(home.run({"events", WEEK_END, WEEK_START})), BAD_RANGE);
    EXPECT_FALSE(std::filesystem::exists(home.store()));
}

TEST(Access, StoreThatIsNoFolderIsDenied)
{
    CalendarHome home;
    std::filesystem::create_directories(home.dataHome());
    std::ofstream(home.store()) << "not a folder";
    EXPECT_EQ(replyOf(home.run({"status"})), accessReply("denied"));
    EXPECT_EQ(replyOf(home.run({"events", WEEK_START, WEEK_END})), eventsError("denied"));
    EXPECT_EQ(replyOf(home.run({"events", "0", "604800001"})), BAD_RANGE);
    EXPECT_EQ(replyOf(home.run({"request"})), accessReply("denied"));
}

TEST(Access, UnreadableStoreFolderIsDenied)
{
    TALVENOR_REQUIRE_PREREQUISITE(calendar_test::canRunUnprivileged(), "cannot run the helper as an unprivileged user");
    CalendarHome home;
    home.addFixture("store");
    home.openToEveryone();
    std::filesystem::permissions(home.store(), std::filesystem::perms::none);
    EXPECT_EQ(replyOf(home.run({"status"}, "UTC", "C", true)), accessReply("denied"));
    EXPECT_EQ(replyOf(home.run({"events", WEEK_START, WEEK_END}, "UTC", "C", true)), eventsError("denied"));
    EXPECT_EQ(replyOf(home.run({"events", "abc", WEEK_END}, "UTC", "C", true)), BAD_RANGE);
    EXPECT_EQ(replyOf(home.run({"request"}, "UTC", "C", true)), accessReply("denied"));
    EXPECT_EQ(std::filesystem::status(home.store()).permissions(), std::filesystem::perms::none);
}

TEST(Access, RequestCreatesAPrivateStoreAndIsGranted)
{
    CalendarHome home;
    EXPECT_EQ(replyOf(home.run({"request", "ignored"})), accessReply("granted"));
    ASSERT_TRUE(std::filesystem::is_directory(home.store()));
    struct stat info {};
    ASSERT_EQ(::stat(home.store().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(replyOf(home.run({"status"})), accessReply("granted"));
    EXPECT_EQ(replyOf(home.run({"events", WEEK_START, WEEK_END})), Message::parse(R"({"type":"events","events":[]})"));
    // Asked again once access is there: granted at once.
    EXPECT_EQ(replyOf(home.run({"request"})), accessReply("granted"));
}

TEST(Access, DataHomeThatIsNotAbsoluteFallsBackToTheHomeFolder)
{
    CalendarHome home;
    std::filesystem::create_directories(home.root() / "home/.local/share/calendars");
    auto run = [&](const std::string& dataHome) {
        const std::vector<std::string> command = {"/usr/bin/env", "XDG_DATA_HOME=" + dataHome, TALVENOR_HELPER,
                                                  "--calendar", "status"};
        return test_support::run("/usr/bin/env", command, {{"HOME", (home.root() / "home").string()}});
    };
    EXPECT_EQ(run("relative/data").output, "{\"access\":\"granted\",\"type\":\"calendar\"}\n");
    EXPECT_EQ(run(home.dataHome().string()).output, "{\"access\":\"not_determined\",\"type\":\"calendar\"}\n");
}

}  // namespace
