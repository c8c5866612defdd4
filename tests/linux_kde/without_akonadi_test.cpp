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

// What the loader opened after start ("dynamically loaded by"), as it
// reports it itself: anything loaded, even if closed again before the end.
std::vector<std::string> loadedLater(const std::vector<std::string>& arguments,
                                     std::map<std::string, std::string> environment, Message& reply)
{
    test_support::TempFolder folder;
    environment["LD_DEBUG"] = "files";
    environment["LD_DEBUG_OUTPUT"] = folder / "loader";
    reply = eds_test::replyOf(eds_test::runHelper(arguments, environment));
    return test_support::loaderReports(folder.path()).later;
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

    for (const std::vector<std::string>& question :
         {std::vector<std::string>{"status"},
          std::vector<std::string>{"events", calendar_test::WEEK_START, calendar_test::WEEK_END}}) {
        SCOPED_TRACE(question[0]);
        Message reply;
        const auto later = loadedLater(question, session.environment(), reply);
        for (const auto& object : later) EXPECT_FALSE(isQtOrKde(object)) << object;
        const Message vdirAlone = eds_test::replyOf(eds_test::runHelper(question, alone));
        EXPECT_EQ(reply, vdirAlone);
    }
}

}  // namespace
