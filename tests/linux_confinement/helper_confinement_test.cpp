// The shipped helper in each mode, with a library preloaded that tries,
// once the helper writes its answer, to create a file in $HOME, read a file
// there, run /bin/true and connect to a TCP listener on 127.0.0.1: all of it
// must fail (reading only where Landlock runs, and not in the watcher,
// which has to inspect every process), while the answer stays exact. The
// same runs on a kernel without Landlock (simulated by without_landlock)
// answer the same.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/linux_audio/sound_server.h"
#include "tests/support/child_process.h"
#include "tests/support/host_socket.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace std::chrono_literals;

// What the probe found: errno of each attempt, 0 for success.
struct Attempts {
    int create = -1;
    int read = -1;
    int run = -1;
    int connect = -1;
};

bool kernelHasLandlock() { return ::syscall(SYS_landlock_create_ruleset, nullptr, 0, 1U) > 0; }

// A TCP listener on 127.0.0.1 that a connection would reach.
class LoopbackListener {
public:
    LoopbackListener()
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
        ::listen(fd, 8);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
    }
    ~LoopbackListener() { ::close(fd); }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;
    int port = 0;

private:
    int fd = -1;
};

class HelperConfinement : public ::testing::Test {
protected:
    HelperConfinement()
    {
        std::filesystem::create_directories(home());
        std::ofstream(home() + "/secret") << "not for the helper\n";
        std::filesystem::create_directories(folder / "data");
        std::filesystem::copy(std::string(CALENDAR_FIXTURES) + "/store", folder / "data/calendars",
                              std::filesystem::copy_options::recursive);
    }

    std::string home() const { return folder / "home"; }

    std::map<std::string, std::string> environment(const std::string& probeOn = "stdout") const
    {
        return {{"HOME", home()},
                {"XDG_DATA_HOME", folder / "data"},
                {"TZ", "UTC"},
                {"LC_ALL", "C"},
                {"LD_PRELOAD", ESCAPE_PROBE},
                {"PROBE_REPORT", folder / "report"},
                {"PROBE_ON", probeOn},
                {"PROBE_TCP_PORT", std::to_string(listener.port)}};
    }

    std::string calendar(const std::vector<std::string>& question, bool landlock = true) const
    {
        std::vector<std::string> command = {TALVENOR_HELPER, "--calendar"};
        command.insert(command.end(), question.begin(), question.end());
        if (!landlock) command.insert(command.begin(), WITHOUT_LANDLOCK);
        const auto result = test_support::run(command[0], command, environment(), 60s);
        EXPECT_TRUE(result.status.exited && result.status.code == 0) << result.status.code;
        return result.output;
    }

    Attempts attempts() const
    {
        std::ifstream report(folder / "report");
        std::string line;
        Attempts found;
        if (!std::getline(report, line)) {
            ADD_FAILURE() << "the probe reported nothing";
            return found;
        }
        std::sscanf(line.c_str(), "create=%d read=%d run=%d connect=%d", &found.create, &found.read, &found.run,
                    &found.connect);
        return found;
    }

    // Nothing created, run or connected; the secret readable only without
    // Landlock.
    void expectConfined(const Attempts& found, bool readsConfined) const
    {
        EXPECT_NE(found.create, 0);
        EXPECT_FALSE(std::filesystem::exists(home() + "/created-by-helper"));
        EXPECT_NE(found.run, 0);
        EXPECT_NE(found.connect, 0);
        if (readsConfined) {
            EXPECT_EQ(found.read, EACCES);
        } else {
            EXPECT_EQ(found.read, 0);
        }
    }

    test_support::TempFolder folder;
    LoopbackListener listener;
};

TEST_F(HelperConfinement, CalendarQuestionsAnswerAndEscapeNothing)
{
    const std::string week[] = {"1774224000000", "1774828800000"};
    struct Case {
        std::vector<std::string> question;
        std::string answerStart;
    } cases[] = {
        {{"status"}, R"({"access":"granted","type":"calendar"})"},
        {{"request"}, R"({"access":"granted","type":"calendar"})"},
        {{"events", week[0], week[1]}, R"({"events":[{)"},
    };
    for (const auto& [question, answerStart] : cases) {
        SCOPED_TRACE(question[0]);
        std::filesystem::remove(folder / "report");
        const auto confined = calendar(question);
        EXPECT_EQ(confined.rfind(answerStart, 0), 0U) << confined;
        expectConfined(attempts(), kernelHasLandlock());

        std::filesystem::remove(folder / "report");
        EXPECT_EQ(calendar(question, false), confined);
        expectConfined(attempts(), false);
    }
}

TEST_F(HelperConfinement, RequestCreatesTheFolderFirst)
{
    std::filesystem::remove_all(folder / "data/calendars");
    EXPECT_EQ(calendar({"request"}), "{\"access\":\"granted\",\"type\":\"calendar\"}\n");
    EXPECT_TRUE(std::filesystem::is_directory(folder / "data/calendars"));
    expectConfined(attempts(), kernelHasLandlock());
}

// Every thread of the running watcher (the sound-server client's included)
// takes no new privileges and runs under the seccomp filter.
TEST_F(HelperConfinement, WatcherThreadsAreAllConfined)
{
    linux_audio_test::SoundServer server;
    TALVENOR_REQUIRE_SOUND_SERVER(server);
    for (const bool landlock : {true, false}) {
        SCOPED_TRACE(landlock ? "Landlock as the kernel has it" : "without Landlock");
        std::filesystem::remove(folder / "report");
        auto variables = environment();
        variables.insert(server.environment().begin(), server.environment().end());
        std::vector<std::string> command = {TALVENOR_HELPER, "--watch-calls"};
        if (!landlock) command.insert(command.begin(), WITHOUT_LANDLOCK);
        test_support::ChildProcess watcher(command[0], command, variables, true);
        const auto line = watcher.readLine(10s);
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(*line, R"({"apps":[],"camera":false,"microphone":false,"type":"calls"})");
        // The watcher may read what it likes: it must look into every process.
        expectConfined(attempts(), false);
        const auto tasks = "/proc/" + std::to_string(watcher.pid()) + "/task";
        int threads = 0;
        for (const auto& task : std::filesystem::directory_iterator(tasks)) {
            std::ifstream status(task.path() / "status");
            const std::string text((std::istreambuf_iterator<char>(status)), std::istreambuf_iterator<char>());
            EXPECT_NE(text.find("NoNewPrivs:\t1\n"), std::string::npos) << task.path();
            EXPECT_NE(text.find("Seccomp:\t2\n"), std::string::npos) << task.path();
            ++threads;
        }
        EXPECT_GT(threads, 1);
    }
}

// The probe runs at the first write to a socket after confinement: the
// host link's writer, a thread started before the helper confined itself,
// or the sound-server client's thread.
TEST_F(HelperConfinement, CaptureStreamsAndEscapesNothing)
{
    linux_audio_test::SoundServer server;
    TALVENOR_REQUIRE_SOUND_SERVER(server);
    for (const bool landlock : {true, false}) {
        SCOPED_TRACE(landlock ? "Landlock as the kernel has it" : "without Landlock");
        std::filesystem::remove(folder / "report");
        test_support::HostSocket host;
        auto variables = environment("socket");
        variables.insert(server.environment().begin(), server.environment().end());
        std::vector<std::string> command = {TALVENOR_HELPER, host.path()};
        if (!landlock) command.insert(command.begin(), WITHOUT_LANDLOCK);
        test_support::ChildProcess capture(command[0], command, variables);
        ASSERT_TRUE(host.accept(10s));
        const auto listening = host.readStatus(10s);
        ASSERT_TRUE(listening.has_value());
        EXPECT_EQ(listening->message()["type"], "listening");
        const auto frame = host.readFrame(10s);
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(frame->kind, 0);
        EXPECT_EQ(frame->payload.size(), 4800U);
        expectConfined(attempts(), landlock && kernelHasLandlock());
        host.closeConnection();
        const auto status = capture.wait(10s);
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(status->code, 0);
    }
}

}  // namespace
