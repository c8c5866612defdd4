// The helper inside a Flatpak host's sandbox and beside sandboxed meeting
// apps, one row per scenario: real recorders (pacat, pw-record) in sandboxes
// of their own, the helper as the child of a stand-in host (a shell) in the
// host's sandbox, the calendar questions through the filtering bus proxy
// (the calendar service, a private Akonadi) and with only the granted
// folders. Rows marked PipeWire run in the
// PipeWire pass of the test command (TALVENOR_SOUND_SERVER=pipewire).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include <nlohmann/json.hpp>

#include "tests/linux_audio/sound_server.h"
#include "tests/linux_eds/calendar_sources.h"
#include "tests/linux_eds/desktop_session.h"
#ifdef SANDBOXED_HELPER
#include "tests/linux_kde/akonadi_session.h"
#endif
#include "tests/support/child_process.h"
#include "tests/support/flatpak_sandbox.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace std::chrono_literals;
using linux_audio_test::ServerKind;
using linux_audio_test::SoundServer;
using test_support::ChildProcess;
using test_support::FinishArgs;
using test_support::FlatpakSandbox;
using Strings = std::vector<std::string>;

const std::string HELPER = TALVENOR_HELPER;
const std::string HOST_TOOL = TALVENOR_HOST;
const std::string FIXTURE_STORE = std::string(CALENDAR_FIXTURES) + "/store";
// The host's app id: its own streams are known by it.
const std::string HOST_APP = "com.corvanet.talvenor";
const std::string MICROPHONE = "talvenor_microphone";
// The fixtures' week, in milliseconds.
const std::string WEEK_START = "1774224000000";
const std::string WEEK_END = "1774828800000";

// What a row may use: the user's home, and a sound server started when a
// row first asks for it.
class World {
public:
    World() { std::filesystem::create_directories(home()); }

    std::filesystem::path home() const { return std::filesystem::path(root.path()) / "home"; }
    std::filesystem::path dataFolder() const { return home() / ".local/share"; }

    SoundServer& server()
    {
        if (!sound) sound = std::make_unique<SoundServer>();
        return *sound;
    }
    bool soundServerMissing()
    {
        if (server().running()) return false;
        ADD_FAILURE() << "no private sound server: " << server().problem();
        return true;
    }
    // --socket=pulseaudio, and on PipeWire --filesystem=xdg-run/pipewire-0.
    FinishArgs soundGrants()
    {
        FinishArgs grants;
        const auto& environment = server().environment();
        grants.pulseServer = environment.at("PULSE_SERVER");
        if (server().kind() == ServerKind::PipeWire) {
            grants.pipewireSocket = environment.at("PIPEWIRE_RUNTIME_DIR") + "/pipewire-0";
        }
        return grants;
    }

private:
    test_support::TempFolder root;
    std::unique_ptr<SoundServer> sound;
};

// A program in a sandbox of its own, ended with the sandbox.
struct Sandboxed {
    std::unique_ptr<FlatpakSandbox> sandbox;
    std::unique_ptr<ChildProcess> process;
};

Sandboxed sandboxedRecorder(World& world, const std::string& appId, const std::string& program = "pacat",
                            const std::string& applicationId = "")
{
    Sandboxed recorder;
    recorder.sandbox = std::make_unique<FlatpakSandbox>(appId, world.home(), world.soundGrants());
    Strings args = program == "pacat" ? Strings{"--record", "--device=" + MICROPHONE, "/dev/null"}
                                      : Strings{"--target", MICROPHONE, "/dev/null"};
    if (!applicationId.empty()) args.insert(args.begin(), "--property=application.id=" + applicationId);
    recorder.process = recorder.sandbox->start("/usr/bin/" + program, args);
    return recorder;
}

std::unique_ptr<ChildProcess> unsandboxedRecorder(World& world)
{
    return std::make_unique<ChildProcess>(linux_audio_test::findProgram("pacat"),
                                          Strings{"pacat", "--record", "--device=" + MICROPHONE, "/dev/null"},
                                          world.server().environment());
}

// The helper in watcher mode, the child of a stand-in host (a shell): in the
// host's sandbox, where the shell first starts what hostChildren says, or
// outside any sandbox.
class Watcher {
public:
    Watcher(World& world, bool sandboxed, const std::string& hostChildren = "")
    {
        if (!sandboxed) {
            // A stand-in host of its own too: the recorders this test
            // starts are not the host's descendants.
            process =
                std::make_unique<ChildProcess>("/bin/sh", Strings{"sh", "-c", "'" + HELPER + "' --watch-calls; true"},
                                               world.server().environment(), true);
            return;
        }
        FinishArgs grants = world.soundGrants();
        grants.appFiles.push_back(HELPER);
        host = std::make_unique<FlatpakSandbox>(HOST_APP, world.home(), grants);
        // The shell stays the helper's parent: a command follows it.
        process =
            host->start("/usr/bin/sh", {"-c", hostChildren + "/app/bin/talvenor-helper --watch-calls; true"}, true);
    }

    // Reads lines until one lists exactly these apps; false when none does
    // within the time.
    bool waitFor(const Strings& apps, std::chrono::seconds limit = 20s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            const auto line = process->readLine(
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()));
            if (!line) return false;
            last = *line;
            if (nlohmann::json::parse(*line).at("apps").get<Strings>() == apps) return true;
        }
        return false;
    }
    // Every apps list printed within the time.
    std::vector<Strings> appsWithin(std::chrono::seconds time)
    {
        std::vector<Strings> printed;
        const auto end = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < end) {
            const auto line = process->readLine(
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()));
            if (!line) break;
            printed.push_back(nlohmann::json::parse(*line).at("apps").get<Strings>());
        }
        return printed;
    }

    std::string last;

private:
    std::unique_ptr<FlatpakSandbox> host;
    std::unique_ptr<ChildProcess> process;
};

// The helper's one calendar line, run in the host's sandbox or outside it.
std::string calendarLine(const test_support::RunResult& run)
{
    EXPECT_TRUE(run.status.exited && run.status.code == 0) << run.output;
    EXPECT_TRUE(!run.output.empty() && run.output.back() == '\n') << run.output;
    return run.output.substr(0, run.output.find('\n'));
}

std::string sandboxedCalendar(const std::filesystem::path& home, FinishArgs grants, const Strings& question,
                              const std::string& hostDataHome = "")
{
    grants.appFiles.push_back(HELPER);
    grants.environment["TZ"] = "UTC";
    // Only sanitizer builds read it: the calendar service's client
    // libraries' process-long data.
    grants.readOnly.push_back(LSAN_SUPPRESSIONS);
    grants.environment["LSAN_OPTIONS"] = std::string("suppressions=") + LSAN_SUPPRESSIONS + ":print_suppressions=0";
    FlatpakSandbox host(HOST_APP, home, grants, hostDataHome);
    Strings args{"--calendar"};
    args.insert(args.end(), question.begin(), question.end());
    return calendarLine(host.run(HELPER, args));
}

std::string unsandboxedCalendar(std::map<std::string, std::string> environment, const Strings& question)
{
    environment["TZ"] = "UTC";
    environment["LSAN_OPTIONS"] = std::string("suppressions=") + LSAN_SUPPRESSIONS + ":print_suppressions=0";
    Strings args{"talvenor-helper", "--calendar"};
    args.insert(args.end(), question.begin(), question.end());
    return calendarLine(test_support::run(HELPER, args, environment));
}

void copyFixtureStore(const std::filesystem::path& store)
{
    std::filesystem::create_directories(store);
    std::filesystem::copy(FIXTURE_STORE, store, std::filesystem::copy_options::recursive);
}

const std::string GRANTED = R"({"access":"granted","type":"calendar"})";

enum class Servers { Both, PipeWireOnly, None };

struct Row {
    const char* name;
    Servers servers;
    std::function<void(World&)> check;
};

const Row ROWS[] = {
    {"RecorderInAnotherSandboxListedFromTheHostsSandbox", Servers::Both,
     [](World& world) {
         // Its pid inside its sandbox (2) is the host's pid in the helper's.
         auto recorder = sandboxedRecorder(world, "org.example.Recorder");
         Watcher watcher(world, true);
         const Strings expected{world.server().kind() == ServerKind::PipeWire ? "org.example.Recorder" : "pacat"};
         EXPECT_TRUE(watcher.waitFor(expected)) << "last line: " << watcher.last;
     }},
    {"TwoSandboxesRecordersApart", Servers::PipeWireOnly,
     [](World& world) {
         auto one = sandboxedRecorder(world, "org.example.One");
         auto two = sandboxedRecorder(world, "org.example.Two");
         Watcher watcher(world, false);
         EXPECT_TRUE(watcher.waitFor({"org.example.One", "org.example.Two"})) << "last line: " << watcher.last;
     }},
    {"SandboxedPacatAndPwRecordByTheirAppIds", Servers::PipeWireOnly,
     [](World& world) {
         auto pulseRecorder = sandboxedRecorder(world, "org.example.PulseCall");
         auto nativeRecorder = sandboxedRecorder(world, "org.example.NativeCall", "pw-record");
         Watcher watcher(world, false);
         EXPECT_TRUE(watcher.waitFor({"org.example.NativeCall", "org.example.PulseCall"}))
             << "last line: " << watcher.last;
     }},
    {"HostsChildRecordingNeverListedFromTheHostsSandbox", Servers::Both,
     [](World& world) {
         // Named so it would show were it listed: its application id does
         // not begin with the host's (on PipeWire its sandbox's app id does).
         Watcher watcher(world, true,
                         "pacat --record --device=" + MICROPHONE +
                             " --property=application.id=org.example.HostsChild /dev/null & ");
         ASSERT_TRUE(world.server().waitForStreams(1, 0)) << "the host's recorder never started";
         // A sandboxed recorder beside it shows the watcher does look.
         auto other = sandboxedRecorder(world, "org.example.Recorder", "pacat", "org.example.Other");
         const Strings expected{world.server().kind() == ServerKind::PipeWire ? "org.example.Recorder"
                                                                              : "org.example.Other"};
         EXPECT_TRUE(watcher.waitFor(expected)) << "last line: " << watcher.last;
         other.process.reset();
         EXPECT_TRUE(watcher.waitFor({})) << "last line: " << watcher.last;
         for (const auto& apps : watcher.appsWithin(3s)) EXPECT_EQ(apps, Strings{});
     }},
    {"UnsandboxedRecorderListedFromTheHostsSandbox", Servers::Both,
     [](World& world) {
         auto recorder = unsandboxedRecorder(world);
         Watcher watcher(world, true);
         EXPECT_TRUE(watcher.waitFor({"pacat"})) << "last line: " << watcher.last;
     }},
    {"CaptureInTheHostsSandboxWithOnlyTheSoundSocket", Servers::Both,
     [](World& world) {
         // The host tool stands in for the host: it makes the socket in
         // the sandbox's /tmp and starts the helper beside itself.
         FinishArgs grants = world.soundGrants();
         grants.appFiles = {HOST_TOOL, HELPER};
         FlatpakSandbox host(HOST_APP, world.home(), grants);
         const auto result = host.run(
             HOST_TOOL, {"record", "/tmp/capture.wav", "--seconds", "2", "--helper", "/app/bin/talvenor-helper"});
         EXPECT_TRUE(result.status.exited && result.status.code == 0) << result.output;
         EXPECT_NE(result.output.find("\"type\":\"listening\""), std::string::npos) << result.output;
         EXPECT_NE(result.output.find("helper exit status 0"), std::string::npos) << result.output;
     }},
    {"RequestWithoutTheCalendarFolderGrantedIsNotGranted", Servers::None,
     [](World& world) {
         const std::string line = sandboxedCalendar(world.home(), {}, {"request"});
         EXPECT_NE(line, GRANTED);
         EXPECT_EQ(line, R"({"access":"not_determined","type":"calendar"})");
         EXPECT_FALSE(std::filesystem::exists(world.dataFolder() / "calendars"));
         EXPECT_FALSE(std::filesystem::exists(world.home() / ".var/app" / HOST_APP / "data/calendars"))
             << "made in the app's private folder";
     }},
    {"RequestWithTheCalendarFolderGrantedIsGranted", Servers::None,
     [](World& world) {
         // xdg-data/calendars:create: Flatpak makes the folder first.
         std::filesystem::create_directories(world.dataFolder() / "calendars");
         FinishArgs grants;
         grants.readWrite.push_back(world.dataFolder() / "calendars");
         EXPECT_EQ(sandboxedCalendar(world.home(), grants, {"request"}), GRANTED);
     }},
    {"RequestWithTheDataFolderGrantedMakesTheUsersFolder", Servers::None,
     [](World& world) {
         std::filesystem::create_directories(world.dataFolder());
         FinishArgs grants;
         grants.readWrite.push_back(world.dataFolder());
         EXPECT_EQ(sandboxedCalendar(world.home(), grants, {"request"}), GRANTED);
         EXPECT_TRUE(std::filesystem::is_directory(world.dataFolder() / "calendars"));
     }},
    {"ReadOnlyCalendarFolderGivesTheSameLines", Servers::None,
     [](World& world) {
         copyFixtureStore(world.dataFolder() / "calendars");
         FinishArgs grants;
         grants.readOnly.push_back(world.dataFolder() / "calendars");
         const std::map<std::string, std::string> outside{{"HOME", world.home()},
                                                          {"XDG_DATA_HOME", world.dataFolder()},
                                                          {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}};
         for (const Strings& question : {Strings{"status"}, Strings{"events", WEEK_START, WEEK_END}}) {
             SCOPED_TRACE(question.front());
             const std::string expected = unsandboxedCalendar(outside, question);
             EXPECT_NE(expected.find(question.front() == "status" ? "granted" : "\"events\":[{"), std::string::npos)
                 << expected;
             EXPECT_EQ(sandboxedCalendar(world.home(), grants, question), expected);
         }
     }},
    {"HostDataHomeIsTheUsersFolder", Servers::None,
     [](World& world) {
         // The host's session sets XDG_DATA_HOME; Flatpak passes it on as
         // HOST_XDG_DATA_HOME.
         const auto elsewhere = world.home() / "data";
         copyFixtureStore(elsewhere / "calendars");
         FinishArgs grants;
         grants.readOnly.push_back(elsewhere / "calendars");
         const Strings question{"events", WEEK_START, WEEK_END};
         const std::string expected = unsandboxedCalendar({{"HOME", world.home()},
                                                           {"XDG_DATA_HOME", elsewhere},
                                                           {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}},
                                                          question);
         EXPECT_NE(expected.find("\"events\":[{"), std::string::npos) << expected;
         EXPECT_EQ(sandboxedCalendar(world.home(), grants, question, elsewhere), expected);
     }},
    {"XdgDataHomeTheHostSetsOutsideThePrivateFolderIsRead", Servers::None,
     [](World& world) {
         // A host that starts the helper with XDG_DATA_HOME pointed at the
         // user's folder, as the README once asked.
         copyFixtureStore(world.dataFolder() / "calendars");
         FinishArgs grants;
         grants.readOnly.push_back(world.dataFolder() / "calendars");
         grants.environment["XDG_DATA_HOME"] = world.dataFolder();
         EXPECT_EQ(sandboxedCalendar(world.home(), grants, {"status"}), GRANTED);
     }},
    {"CalendarServiceThroughTheFilteringProxy", Servers::None,
     [](World&) {
         eds_test::DesktopSession session;
         {
             eds_test::Registry registry(session);
             const std::string uid = registry.addCalendar({"Work"});
             std::ifstream file(FIXTURE_STORE + "/work/planning-series.ics");
             const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
             registry.importEvents(uid, text);
         }
         test_support::BusProxy proxy(session.busAddress(), {"org.gnome.evolution.dataserver.*"});
         ASSERT_TRUE(proxy.running());
         FinishArgs grants;
         grants.busProxySocket = proxy.socketPath();
         for (const Strings& question : {Strings{"status"}, Strings{"events", WEEK_START, WEEK_END}}) {
             SCOPED_TRACE(question.front());
             const std::string expected = unsandboxedCalendar(session.environment(), question);
             EXPECT_NE(expected.find(question.front() == "status" ? "granted" : "\"events\":[{"), std::string::npos)
                 << expected;
             EXPECT_EQ(sandboxedCalendar(session.home(), grants, question), expected);
         }
     }},
    {"AkonadiThroughTheFilteringProxy", Servers::None,
     [](World&) {
#ifdef SANDBOXED_HELPER
         // Run from inside a private Akonadi's session, which knows where
         // the server keeps its connection file and sockets; the sandbox has
         // the README's finish-args for Akonadi and the session's
         // XDG_CONFIG_HOME as HOST_XDG_CONFIG_HOME (sandboxed_helper.cpp).
         const Strings week{"events", WEEK_START, WEEK_END};
         const auto runs = kde_test::runInAkonadi(
             {{"Work", kde_test::oneCalendarFile(FIXTURE_STORE + "/work")}}, {"Me@Example.org"},
             {{HELPER, week, {}}, {SANDBOXED_HELPER, week, {}}, {SANDBOXED_HELPER, {"status"}, {}}});
         ASSERT_EQ(runs.size(), 3u);
         const std::string expected = calendarLine({runs[0].status, runs[0].output});
         // The user is known by the identity's address, which the sandbox
         // must read from the user's folder too.
         EXPECT_NE(expected.find("\"events\":[{"), std::string::npos) << expected;
         EXPECT_NE(expected.find("\"self\":true"), std::string::npos) << expected;
         EXPECT_EQ(calendarLine({runs[1].status, runs[1].output}), expected) << runs[1].errors;
         EXPECT_EQ(calendarLine({runs[2].status, runs[2].output}), GRANTED) << runs[2].errors;
#else
         TALVENOR_REQUIRE_PREREQUISITE(false, "built without the KDE calendar plugin");
#endif
     }},
};

// A failing row is named by its scenario (GoogleTest looks for this name).
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }  // NOLINT(readability-identifier-naming)

class SandboxScenario : public testing::TestWithParam<Row> {};

TEST_P(SandboxScenario, AsExpected)
{
    TALVENOR_REQUIRE_SANDBOX_TOOLS();
    const Row& row = GetParam();
    World world;
    if (row.servers != Servers::None) {
        if (row.servers == Servers::PipeWireOnly && linux_audio_test::requestedServerKind() != ServerKind::PipeWire) {
            GTEST_SKIP() << "runs in the PipeWire pass";
        }
        if (world.soundServerMissing()) return;
    }
    row.check(world);
}

INSTANTIATE_TEST_SUITE_P(Rows, SandboxScenario, testing::ValuesIn(ROWS),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
