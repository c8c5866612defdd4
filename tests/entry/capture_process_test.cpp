// Capture mode as the host sees it: the test-only helper build on the
// simulated platform, a real listening socket, real exit statuses.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/support/child_process.h"
#include "tests/support/host_socket.h"
#include "tests/support/repeated_text.h"
#include "tests/support/temp_folder.h"

using namespace std::chrono_literals;
using test_support::ChildProcess;
using test_support::ExitStatus;
using test_support::Frame;
using test_support::HostSocket;
using test_support::repeat;
using test_support::TempFolder;
using Json = nlohmann::json;

namespace {

const std::string HELPER = TALVENOR_HELPER_SIM;

const Json SPEAKERS = {{"id", 50},      {"uid", "speakers"}, {"name", "Desk Speakers"},
                       {"rate", 48000}, {"channels", 2},     {"levels", {0.5, -0.1}}};
const Json HEADSET = {{"id", 51},      {"uid", "headset"}, {"name", "USB Headset"},
                      {"rate", 44100}, {"channels", 1},    {"levels", {-0.25}}};

// One run of the helper against a host socket, with a scenario of its own.
class CaptureRun {
public:
    explicit CaptureRun(Json scenario)
    {
        scenario["log"] = folder / "calls.log";
        if (!scenario.contains("speed")) scenario["speed"] = 4.0;
        if (!scenario.contains("devices")) scenario["devices"] = {SPEAKERS, HEADSET};
        std::ofstream(folder / "scenario.json") << scenario.dump();
        helper = std::make_unique<ChildProcess>(
            HELPER, std::vector<std::string>{HELPER, host.path()},
            std::map<std::string, std::string>{{"TALVENOR_SIM_SCENARIO", folder / "scenario.json"}});
        connected = host.accept();
    }

    std::optional<ExitStatus> exitStatus(std::chrono::milliseconds timeout = 5s) { return helper->wait(timeout); }

    std::vector<std::string> calls()
    {
        std::ifstream log(folder / "calls.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(log, line);) lines.push_back(line);
        return lines;
    }

    std::vector<std::string> callsNamed(const std::string& operation)
    {
        std::vector<std::string> found;
        for (const auto& line : calls()) {
            if (line.rfind(operation, 0) == 0) {
                found.push_back(line.substr(std::min(line.size(), operation.size() + 1)));
            }
        }
        return found;
    }

    TempFolder folder;
    HostSocket host;
    std::unique_ptr<ChildProcess> helper;
    bool connected = false;
};

void expectAllSamples(const Frame& frame, std::int16_t value)
{
    ASSERT_EQ(frame.kind, 0);
    ASSERT_EQ(frame.length, 4800u);
    for (auto sample : frame.samples()) ASSERT_EQ(sample, value);
}

// --- Arguments and connection --------------------------------------------

struct NoLinkCase {
    const char* name;
    std::vector<std::string> arguments;
};

class NoLink : public ::testing::TestWithParam<NoLinkCase> {};

TEST_P(NoLink, ExitsWithStatusTwoWritingNothing)
{
    TempFolder folder;
    std::vector<std::string> args = {HELPER};
    for (const auto& arg : GetParam().arguments) args.push_back(arg);
    auto result = test_support::run(HELPER, args);
    EXPECT_TRUE(result.status.exited);
    EXPECT_EQ(result.status.code, 2);
    EXPECT_EQ(result.output, "");
}

INSTANTIATE_TEST_SUITE_P(Arguments, NoLink,
                         ::testing::Values(NoLinkCase{"NoArgument", {}}, NoLinkCase{"EmptyPath", {""}},
                                           NoLinkCase{"SixtyTwoByteCharacters", {repeat("\xC3\xA9", 60)}},
                                           NoLinkCase{"NobodyListens", {"/tmp/talvenor-nobody-listens.sock"}},
                                           NoLinkCase{"WatchSwitchInCapitals", {"--WATCH-CALLS"}},
                                           NoLinkCase{"WatchSwitchWithOneDash", {"-watch-calls"}},
                                           NoLinkCase{"WatchSwitchWithValue", {"--watch-calls=1"}},
                                           NoLinkCase{"WatchSwitchWithBlank", {"--watch-calls "}},
                                           NoLinkCase{"CalendarSwitchMiscased", {"--Calendar", "status"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NoLink, PathOf104BytesIsNotEvenTried)
{
    TempFolder folder;
    const std::string path = folder / repeat("p", 104 - folder.path().size() - 1);
    ASSERT_EQ(path.size(), 104u);
    HostSocket host(path);
    auto result = test_support::run(HELPER, {HELPER, path});
    EXPECT_EQ(result.status.code, 2);
    EXPECT_FALSE(host.hasPendingConnection());
}

TEST(NoLink, HostThatNeverAcceptsWithAFullBacklogIsNotWaitedForForever)
{
    // A listener with a backlog of one, already filled by a connection it
    // never accepts: a further connection waits until the helper gives up.
    TempFolder folder;
    const std::string path = folder / "busy.sock";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    std::vector<int> waiting;
    // Fill the backlog: connect without blocking until the listener refuses.
    while (true) {
        const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ASSERT_EQ(errno, EAGAIN);
            ::close(client);
            break;
        }
        waiting.push_back(client);
    }
    ASSERT_FALSE(waiting.empty());

    auto result = test_support::run(HELPER, {HELPER, path}, {}, 30s);
    EXPECT_TRUE(result.status.exited) << "still waiting for the host to accept";
    EXPECT_EQ(result.status.code, 2);
    for (int client : waiting) ::close(client);
    ::close(listener);
}

TEST(Modes, SwitchesSelectTheirModesWhateverFollows)
{
    auto calendar = test_support::run(HELPER, {HELPER, "--calendar"});
    EXPECT_TRUE(calendar.status.exited);
    EXPECT_EQ(calendar.status.code, 0);

    ChildProcess watcher(HELPER, {HELPER, "--watch-calls", "/tmp/some.sock", "more"}, {}, true);
    auto status = watcher.wait(300ms);
    // Watcher mode runs until its parent goes; it is never capture mode's 2.
    EXPECT_TRUE(!status || (status->exited && status->code == 0));
}

// --- Start failures -------------------------------------------------------

struct StageCase {
    const char* operation;
    int status;
    const char* stage;
};

class StartFailure : public ::testing::TestWithParam<StageCase> {};

TEST_P(StartFailure, HostHearsOneFailureMessageThenEndOfFile)
{
    const auto& c = GetParam();
    CaptureRun run(Json{{"failures", {{{"op", c.operation}, {"status", c.status}, {"call", 1}}}}});
    ASSERT_TRUE(run.connected);
    auto frame = run.host.readFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->kind, 1);
    EXPECT_EQ(frame->message(), (Json{{"type", "failed"}, {"stage", c.stage}, {"status", c.status}}));
    EXPECT_TRUE(run.host.waitForEof());
    EXPECT_FALSE(run.host.readFrame(10ms));
    auto status = run.exitStatus();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 1);
}

INSTANTIATE_TEST_SUITE_P(Stages, StartFailure,
                         ::testing::Values(StageCase{"AudioHardwareCreateProcessTap", 560947818, "create-tap"},
                                           StageCase{"AudioObjectGetPropertyData:tfmt", -50, "tap-format"},
                                           StageCase{"AudioHardwareCreateAggregateDevice", 1852797029,
                                                     "create-aggregate"},
                                           StageCase{"AudioDeviceCreateIOProcIDWithBlock", -2147483647 - 1, "io-proc"},
                                           StageCase{"AudioDeviceStart", 2147483647, "start"}),
                         [](const auto& info) {
                             std::string name = info.param.stage;
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

TEST(StartFailure, IOProcWithoutIdentifierReportsStatusZero)
{
    CaptureRun run(Json{{"ioProcWithoutID", {1}}});
    auto frame = run.host.readFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->message(), (Json{{"type", "failed"}, {"stage", "io-proc"}, {"status", 0}}));
    EXPECT_EQ(run.exitStatus()->code, 1);
}

// --- Streaming ------------------------------------------------------------

TEST(Capture, StreamsListeningThenWholePcmFrames)
{
    CaptureRun run(Json::object());
    auto listening = run.host.readFrame();
    ASSERT_TRUE(listening);
    EXPECT_EQ(listening->message(),
              (Json{{"type", "listening"}, {"device", "Desk Speakers"}, {"inputRate", 48000}, {"channels", 2}}));
    // Left 0.5 and right -0.1 average to 0.2: 6553 in every sample.
    for (int i = 0; i < 3; ++i) {
        auto frame = run.host.readFrame();
        ASSERT_TRUE(frame);
        expectAllSamples(*frame, 6553);
    }
}

TEST(Capture, HostBytesAreDiscardedWhileFramesFlow)
{
    CaptureRun run(Json::object());
    ASSERT_TRUE(run.host.readFrame());
    run.host.send(std::string(10000, 'x'));
    for (int i = 0; i < 3; ++i) {
        auto frame = run.host.readFrame();
        ASSERT_TRUE(frame);
        expectAllSamples(*frame, 6553);
    }
    EXPECT_FALSE(run.exitStatus(50ms));
}

TEST(Capture, HostClosingStopsTheTapAndExitsZero)
{
    CaptureRun run(Json::object());
    ASSERT_TRUE(run.host.readFrame());
    ASSERT_TRUE(run.host.readFrame());
    run.host.closeConnection();
    auto status = run.exitStatus();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 0);
    auto calls = run.calls();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(calls.end() - 4, calls.end()),
              (std::vector<std::string>{"AudioDeviceStop", "AudioDeviceDestroyIOProcID",
                                        "AudioHardwareDestroyAggregateDevice", "AudioHardwareDestroyProcessTap"}));
}

// --- Default output device changes ----------------------------------------

TEST(DeviceChange, RestartsOnTheNewDeviceWithFreshFrames)
{
    CaptureRun run(Json{{"changes", {{{"afterCycles", 30}, {"default", 51}}}}});
    auto first = run.host.readStatus();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->message()["device"], "Desk Speakers");
    auto second = run.host.readFrame(5s);
    while (second && second->kind == 0) {
        expectAllSamples(*second, 6553);
        second = run.host.readFrame(5s);
    }
    ASSERT_TRUE(second);
    EXPECT_EQ(second->message(),
              (Json{{"type", "listening"}, {"device", "USB Headset"}, {"inputRate", 44100}, {"channels", 1}}));
    // Every frame after the restart is made of the new device's audio only.
    for (int i = 0; i < 3; ++i) {
        auto frame = run.host.readFrame();
        ASSERT_TRUE(frame);
        expectAllSamples(*frame, -8192);
    }
    auto taps = run.callsNamed("AudioHardwareCreateProcessTap");
    ASSERT_EQ(taps.size(), 2u);
    std::set<std::string> uuids(taps.begin(), taps.end());
    auto aggregates = run.callsNamed("AudioHardwareCreateAggregateDevice");
    ASSERT_EQ(aggregates.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto description = Json::parse(aggregates[i]);
        EXPECT_EQ(description["taps"][0]["uid"], taps[i]) << "each device wraps its own tap";
    }
    EXPECT_EQ(Json::parse(aggregates[1])["master"], "headset");
    EXPECT_EQ(uuids.size(), 2u) << "a new UUID for the new tap";
}

TEST(DeviceChange, TwoQuickChangesGiveTwoFullRestarts)
{
    CaptureRun run(Json{{"changes", {{{"afterCycles", 10}, {"default", 51}}, {{"afterCycles", 10}, {"default", 50}}}}});
    int listening = 0;
    while (listening < 3) {
        auto frame = run.host.readStatus(3s);
        ASSERT_TRUE(frame) << "after " << listening << " listening Messages";
        EXPECT_EQ(frame->message()["type"], "listening");
        ++listening;
    }
    auto frame = run.host.readFrame();
    ASSERT_TRUE(frame);
    expectAllSamples(*frame, 6553);
    EXPECT_EQ(run.callsNamed("AudioHardwareCreateProcessTap").size(), 3u);
    EXPECT_EQ(run.callsNamed("AudioHardwareDestroyProcessTap").size(), 2u);
}

TEST(DeviceChange, FailedRestartSendsOneFailureAndExitsOne)
{
    CaptureRun run(Json{{"changes", {{{"afterCycles", 10}, {"default", 51}}}},
                        {"failures", {{{"op", "AudioDeviceStart"}, {"status", 1852797029}, {"call", 2}}}}});
    std::vector<Json> messages;
    while (auto frame = run.host.readFrame()) {
        if (frame->kind == 1) messages.push_back(frame->message());
    }
    EXPECT_TRUE(run.host.sawEof());
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0]["type"], "listening");
    EXPECT_EQ(messages[1], (Json{{"type", "failed"}, {"stage", "start"}, {"status", 1852797029}}));
    EXPECT_EQ(run.exitStatus()->code, 1);
}

TEST(DeviceChange, ClosingDuringRestartsEndsWithOneCleanStop)
{
    Json changes = Json::array();
    for (int cycle = 1; cycle <= 400; ++cycle) changes.push_back({{"afterCycles", cycle}, {"default", 50 + cycle % 2}});
    CaptureRun run(Json{{"changes", changes}, {"speed", 20.0}});
    ASSERT_TRUE(run.host.readStatus());
    ASSERT_TRUE(run.host.readStatus());
    run.host.closeConnection();
    auto status = run.exitStatus();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);
    // The final stop ran alone: nothing was created after it began.
    auto calls = run.calls();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls.back(), "AudioHardwareDestroyProcessTap");
    EXPECT_EQ(calls[calls.size() - 4], "AudioDeviceStop");
}

}  // namespace
