// A session bus without Akonadi, as on a desktop other than KDE's: the
// helper with its KDE calendar plugin beside it answers status and events
// as the vdir store alone does, never loads Qt, KDE or the plugin, and says
// nothing on standard error.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/linux_eds/desktop_session.h"
#include "tests/linux_eds/helper_run.h"
#include "tests/support/loader_reports.h"
#include "tests/support/temp_folder.h"

namespace {

const std::string FIXTURE = std::string(CALENDAR_FIXTURES) + "/store";
// A bus address nobody listens on: the helper reads the vdir store alone.
const std::string NO_BUS = "unix:path=/nonexistent/talvenor-test-bus";

// The fixture week read in Tokyo: each event's id and start, in order.
const std::vector<std::pair<std::string, std::string>> FIXTURE_WEEK = {
    {"5f0c7a52-1d8e-4b0a-9c43-planning", "2026-03-24T09:00:00Z"},
    {"duration-lunch@scheduler.example", "2026-03-25T12:00:00Z"},
    {"7h2k9q1m3n5p@calendar.example.com", "2026-03-25T13:30:00Z"},
    {"holiday-0326@phone.example", "2026-03-25T15:00:00Z"},
    {"attendees-20260326@groupware.example.net", "2026-03-26T16:00:00Z"},
    {"5f0c7a52-1d8e-4b0a-9c43-planning", "2026-03-27T14:00:00Z"},
    {"gym-0328@phone.example", "2026-03-28T00:00:00Z"},
    {"040000008200E00074C5B7101A82E00800000000A0B1C2D3E4F5A6B7C8D9E0F1A2B3C4D5", "2026-03-29T09:00:00Z"},
    {"offsite-2026@example.org", "2026-03-29T20:00:00Z"},
};

std::vector<std::pair<std::string, std::string>> idsAndStarts(const Message& events)
{
    std::vector<std::pair<std::string, std::string>> listed;
    for (const auto& event : events) listed.emplace_back(event.value("id", ""), event.value("start", ""));
    return listed;
}

// What the loader opened, as it reports it itself: anything loaded, even if
// closed again before the end.
test_support::LoadedObjects loadedBy(const std::vector<std::string>& arguments,
                                     std::map<std::string, std::string> environment, Message& reply)
{
    test_support::TempFolder folder;
    environment["LD_DEBUG"] = "files";
    environment["LD_DEBUG_OUTPUT"] = folder / "loader";
    reply = eds_test::replyOf(eds_test::runHelper(arguments, environment));
    return test_support::loaderReports(folder.path());
}

bool isQtOrKde(const std::string& object)
{
    for (const char* mark : {"Qt5", "Qt6", "KF5", "KF6", "talvenor-kde"}) {
        if (object.find(mark) != std::string::npos) return true;
    }
    return false;
}

TEST(WithoutAkonadi, AnswersAsTheVdirStoreAloneWithoutLoadingQtOrKde)
{
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(TALVENOR_HELPER).parent_path() / KDE_PLUGIN_NAME))
        << "the plugin must lie beside the helper for this test to mean anything";
    eds_test::DesktopSession session(false);
    std::filesystem::create_directories(session.vdirStore());
    std::filesystem::copy(FIXTURE, session.vdirStore(), std::filesystem::copy_options::recursive);
    auto alone = session.environment();
    alone["DBUS_SESSION_BUS_ADDRESS"] = NO_BUS;

    const std::vector<std::string> status = {"status"};
    const std::vector<std::string> events = {"events", calendar_test::WEEK_START, calendar_test::WEEK_END};
    for (const auto& question : {status, events}) {
        SCOPED_TRACE(question[0]);
        Message reply;
        const auto loaded = loadedBy(question, session.environment(), reply);
        // The helper itself is linked against the C library: a report
        // without it was never written.
        ASSERT_FALSE(loaded.atStart.empty()) << "the loader reported nothing";
        for (const auto& object : loaded.later) EXPECT_FALSE(isQtOrKde(object)) << object;
        const Message vdirAlone = eds_test::replyOf(eds_test::runHelper(question, alone));
        EXPECT_EQ(reply, vdirAlone);

        if (question == status) {
            EXPECT_EQ(reply, (Message{{"type", "calendar"}, {"access", "granted"}}));
        } else {
            EXPECT_EQ(reply["type"], "events");
            EXPECT_EQ(reply.size(), 2u) << reply;
            EXPECT_EQ(idsAndStarts(reply["events"]), FIXTURE_WEEK) << reply;
        }
    }
}

}  // namespace
