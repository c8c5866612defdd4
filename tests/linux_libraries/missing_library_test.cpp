// The helper on a machine without one of the libraries it loads: the library
// is hidden in a private mount namespace (a bind mount of /dev/null over it),
// so loading it fails as it would where it is not installed.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "link/frame.h"
#include "tests/linux_eds/calendar_sources.h"
#include "tests/linux_eds/desktop_session.h"
#include "tests/linux_eds/helper_run.h"
#include "tests/support/child_process.h"
#include "tests/support/host_socket.h"
#include "tests/support/prerequisite.h"
#include "tests/support/temp_folder.h"

using namespace std::chrono_literals;
using test_support::ChildProcess;
using test_support::HostSocket;
using test_support::TempFolder;
using Json = nlohmann::json;

namespace {

const std::string HELPER = TALVENOR_HELPER;

// The file the dynamic loader opens for a library name, or nothing.
std::string fileOf(const char* soname)
{
    void* library = ::dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) return {};
    link_map* map = nullptr;
    std::string file;
    if (::dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr) {
        file = std::filesystem::canonical(map->l_name).string();
    }
    ::dlclose(library);
    return file;
}

// The command that runs the helper with the library hidden and its standard
// error sent to the file named by HIDDEN_TEST_ERRORS.
std::vector<std::string> hidden(const std::string& library, const std::vector<std::string>& helperArguments)
{
    std::vector<std::string> command = {
        "unshare", "-m",  "/bin/sh", "-c", "mount --bind /dev/null \"$0\" && exec \"$@\" 2>\"$HIDDEN_TEST_ERRORS\"",
        library,   HELPER};
    command.insert(command.end(), helperArguments.begin(), helperArguments.end());
    return command;
}

std::string contentsOf(const std::filesystem::path& path)
{
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class MissingLibrary : public ::testing::Test {
protected:
    // Needs a private mount namespace, so root (a prerequisite); a test
    // goes on only when neither failed nor skipped.
    void hide(const char* soname)
    {
        TALVENOR_REQUIRE_PREREQUISITE(::geteuid() == 0, "hiding a library needs root (a private mount namespace)");
        library = fileOf(soname);
        TALVENOR_REQUIRE_PREREQUISITE(!library.empty(), std::string(soname) + " is not installed here");
        auto probe = test_support::run("/usr/bin/unshare", {"unshare", "-m", "mount", "--bind", "/dev/null", library});
        TALVENOR_REQUIRE_PREREQUISITE(probe.status.exited && probe.status.code == 0,
                                      "no private mount namespace here (unshare -m and a bind mount failed)");
    }

    std::unique_ptr<ChildProcess> start(const std::vector<std::string>& helperArguments,
                                        std::map<std::string, std::string> environment = {})
    {
        environment["HIDDEN_TEST_ERRORS"] = folder / "stderr";
        return std::make_unique<ChildProcess>("/usr/bin/unshare", hidden(library, helperArguments), environment, true);
    }

    std::string errors() const { return contentsOf(folder / "stderr"); }

    // The one line a calendar question answers with, after an exit with
    // status 0; null when the helper did not end so.
    Json calendarAnswer(const std::vector<std::string>& question, const std::map<std::string, std::string>& environment,
                        std::chrono::seconds readLimit, std::chrono::seconds waitLimit)
    {
        auto helper = start(question, environment);
        const std::string output = helper->readAll(readLimit);
        auto status = helper->wait(waitLimit);
        EXPECT_TRUE(status && status->exited && status->code == 0) << output;
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
        if (!status || std::count(output.begin(), output.end(), '\n') != 1) return nullptr;
        return Json::parse(output);
    }

    TempFolder folder;
    std::string library;
};

TEST_F(MissingLibrary, CaptureWithoutTheSoundServerClientFailsAtCreatingTheTap)
{
    hide("libpulse.so.0");
    if (HasFatalFailure() || IsSkipped()) return;
    HostSocket host;
    auto helper = start({host.path()});
    ASSERT_TRUE(host.accept(10s));
    auto frame = host.readFrame(10s);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->kind, KIND_STATUS);
    // 23: the sound server's own code for a missing implementation.
    EXPECT_EQ(frame->message(), Json::parse(R"({"type":"failed","stage":"create-tap","status":23})"));
    EXPECT_TRUE(host.waitForEof(10s)) << "the failure Message is the last frame";
    auto status = helper->wait(10s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 1);
    EXPECT_EQ(errors(), "");
}

TEST_F(MissingLibrary, WatcherWithoutTheSoundServerClientSeesNoMicrophoneUsersAndGoesOn)
{
    hide("libpulse.so.0");
    if (HasFatalFailure() || IsSkipped()) return;
    auto helper = start({"--watch-calls"});
    auto line = helper->readLine(10s);
    ASSERT_TRUE(line);
    const Json calls = Json::parse(*line);
    EXPECT_EQ(calls["type"], "calls");
    EXPECT_EQ(calls["microphone"], false);
    EXPECT_EQ(calls["apps"], Json::array());
    EXPECT_FALSE(helper->wait(2500ms)) << "the watcher goes on";
    EXPECT_EQ(helper->readLine(10ms), std::nullopt) << "nothing changes";
    EXPECT_EQ(errors(), "");
}

TEST_F(MissingLibrary, CalendarEventsWithoutTheICalendarLibrarySkipsEveryFileAndStillAnswers)
{
    hide("libical.so.3");
    if (HasFatalFailure() || IsSkipped()) return;
    const std::filesystem::path calendar = folder / "data/calendars/home";
    std::filesystem::create_directories(calendar);
    std::ofstream(calendar / "meeting.ics") << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Tests//EN\r\n"
                                               "BEGIN:VEVENT\r\nUID:meeting-1\r\nDTSTAMP:20260101T000000Z\r\n"
                                               "DTSTART:20260325T100000Z\r\nDTEND:20260325T110000Z\r\n"
                                               "SUMMARY:Meeting\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    const std::map<std::string, std::string> environment = {{"XDG_DATA_HOME", folder / "data"}, {"TZ", "UTC"}};
    const std::vector<std::string> question = {"--calendar", "events", "1774396800000", "1774483200000"};

    // With the library the event is listed; without it the file is skipped.
    std::vector<std::string> direct = {HELPER};
    direct.insert(direct.end(), question.begin(), question.end());
    auto listed = test_support::run(HELPER, direct, environment);
    ASSERT_EQ(Json::parse(listed.output)["events"].size(), 1u) << listed.output;

    const Json reply = calendarAnswer(question, environment, 20s, 20s);
    ASSERT_FALSE(reply.is_null());
    EXPECT_EQ(reply["type"], "events");
    EXPECT_EQ(reply["events"], Json::array());
    EXPECT_EQ(errors(), "");
}

TEST_F(MissingLibrary, CalendarWithoutTheServiceClientLibraryAnswersFromTheVdirStore)
{
    hide("libecal-2.0.so.2");
    if (HasFatalFailure() || IsSkipped()) return;
    eds_test::DesktopSession session;
    eds_test::Registry registry(session);
    const auto uid = registry.addCalendar({.displayName = "Service"});
    registry.importEvents(uid,
                          "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Tests//EN\r\n"
                          "BEGIN:VEVENT\r\nUID:service-1\r\nDTSTAMP:20260301T000000Z\r\n"
                          "DTSTART:20260324T090000Z\r\nDURATION:PT30M\r\nSUMMARY:From the service\r\n"
                          "END:VEVENT\r\nEND:VCALENDAR\r\n");
    std::filesystem::create_directories(session.vdirStore());
    std::filesystem::copy(std::string(CALENDAR_FIXTURES) + "/store/work", session.vdirStore() + "/work",
                          std::filesystem::copy_options::recursive);
    const std::vector<std::string> events = {"events", eds_test::WEEK_START, eds_test::WEEK_END};
    const auto calendarsOf = [](const auto& reply) {
        std::vector<std::string> calendars;
        for (const auto& event : reply["events"]) calendars.push_back(event["calendar"]);
        return calendars;
    };

    // With the library the service's event comes first.
    const auto listed = calendarsOf(eds_test::replyOf(eds_test::runHelper(events, session.environment())));
    ASSERT_FALSE(listed.empty());
    ASSERT_EQ(listed.front(), "Service");

    // Without it the service is left out, the vdir store still answers and
    // nothing is said about it.
    auto environment = session.environment();
    environment.emplace("TZ", "Asia/Tokyo");
    environment.emplace("LC_ALL", "C");
    std::vector<std::string> question = {"--calendar"};
    question.insert(question.end(), events.begin(), events.end());
    const Json reply = calendarAnswer(question, environment, 60s, 10s);
    ASSERT_FALSE(reply.is_null());
    EXPECT_EQ(calendarsOf(reply), std::vector<std::string>(7, "Work"));
    EXPECT_EQ(errors(), "");

    // status asks the bus only, so the library is not missed there.
    auto helper = start({"--calendar", "status"}, environment);
    EXPECT_EQ(Json::parse(helper->readAll(20s)), Json::parse(R"({"access":"granted","type":"calendar"})"));
    EXPECT_EQ(errors(), "");
}

}  // namespace
