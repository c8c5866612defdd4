// The camera scan: the video nodes of a stand-in device folder held open by
// real processes, seen through the helper's test build (whose device folder
// is re-pointed) and through the scan itself over a stand-in process table.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/linux/video/node_activity.h"
#include "platform/linux/video/node_holders.h"
#include "platform/linux/video/video_nodes.h"
#include "tests/linux_watcher/watcher_run.h"
#include "tests/support/prerequisite.h"
#include "tests/support/temp_folder.h"

using namespace std::chrono_literals;
using linux_watcher_test::cameraOf;
using linux_watcher_test::QUIET;
using linux_watcher_test::WatcherRun;
using test_support::TempFolder;

namespace {

const std::string HELPER = TALVENOR_HELPER_WATCH_TEST;
constexpr uid_t NOBODY = 65534;

// A real process holding a file open under a command name of its choice,
// optionally as another user.
class NodeHolder {
public:
    NodeHolder(const std::string& path, const char* command = "holder", uid_t user = ::getuid())
    {
        int ready[2];
        if (::pipe(ready) != 0) throw std::runtime_error("pipe");
        holderPid = ::fork();
        if (holderPid == 0) {
            ::close(ready[0]);
            if (user != ::getuid()) {
                if (::setgid(user) != 0 || ::setuid(user) != 0) ::_exit(1);
                // A change of user makes the process undumpable, which hides
                // its files from its own user; a program started as that user
                // is dumpable.
                ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
            }
            ::prctl(PR_SET_NAME, command, 0, 0, 0);
            const int fd = ::open(path.c_str(), O_RDONLY);
            const char answer = fd >= 0 ? 'y' : 'n';
            if (::write(ready[1], &answer, 1) != 1) ::_exit(1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char answer = 'n';
        if (::read(ready[0], &answer, 1) != 1 || answer != 'y') throw std::runtime_error("could not open " + path);
        ::close(ready[0]);
    }
    ~NodeHolder()
    {
        ::kill(holderPid, SIGKILL);
        ::waitpid(holderPid, nullptr, 0);
    }

private:
    pid_t holderPid = -1;
};

// A device folder with stand-in nodes (plain files) and entries that are no
// video nodes; readable by everyone.
class DeviceFolder {
public:
    DeviceFolder()
    {
        ::chmod(scratchFolder.path().c_str(), 0755);
        for (const char* name : {"video0", "video1", "video12", "videoX", "video", "vbi0", "media0"}) {
            std::ofstream(scratchFolder / name) << "stand-in";
            ::chmod((scratchFolder / name).c_str(), 0644);
        }
    }
    const std::string& path() const { return scratchFolder.path(); }
    std::string operator/(const std::string& name) const { return scratchFolder / name; }

private:
    TempFolder scratchFolder;
};

std::map<std::string, std::string> helperEnvironment(const DeviceFolder& devices)
{
    // No sound server to reach: an empty process list, so only the camera
    // changes the lines.
    return {{"TALVENOR_TEST_DEV_ROOT", devices.path()}, {"PULSE_SERVER", "unix:/nonexistent/talvenor-socket"}};
}

TEST(CameraInWatcher, FollowsProcessesHoldingAVideoNodeButNotTheSoundServersDaemons)
{
    DeviceFolder devices;
    WatcherRun watcher(HELPER, helperEnvironment(devices));
    ASSERT_EQ(watcher.nextLine(2s), QUIET);
    {
        NodeHolder holder(devices / "video12");
        const auto line = watcher.nextLine(2200ms);
        ASSERT_TRUE(line);
        EXPECT_TRUE(cameraOf(*line));
    }
    EXPECT_EQ(watcher.nextLine(2200ms), QUIET);
    {
        NodeHolder server(devices / "video0", "pipewire");
        NodeHolder pulseBridge(devices / "video0", "pipewire-pulse");
        NodeHolder sessionManager(devices / "video1", "wireplumber");
        NodeHolder notANode(devices / "videoX");
        NodeHolder alsoNotANode(devices / "vbi0");
        EXPECT_EQ(watcher.linesWithin(2200ms), std::vector<std::string>{});
    }
}

TEST(CameraInWatcher, AHolderFromBeforeTheStartCounts)
{
    DeviceFolder devices;
    NodeHolder holder(devices / "video1");
    WatcherRun watcher(HELPER, helperEnvironment(devices));
    const auto line = watcher.nextLine(2s);
    ASSERT_TRUE(line);
    EXPECT_TRUE(cameraOf(*line));
}

TEST(CameraInWatcher, SkipsProcessesItMayNotRead)
{
    TALVENOR_REQUIRE_PREREQUISITE(::getuid() == 0, "needs root to run the watcher as another user");
    DeviceFolder devices;
    const std::string setpriv = "/usr/bin/setpriv";
    ASSERT_EQ(::access(setpriv.c_str(), X_OK), 0) << "setpriv (util-linux) is missing";
    // setpriv changes user and then becomes the helper, which stays this
    // process's child.
    test_support::ChildProcess watcher(
        setpriv, {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", "--", HELPER, "--watch-calls"},
        helperEnvironment(devices), true);
    ASSERT_EQ(watcher.readLine(2s), QUIET);
    NodeHolder unreadable(devices / "video0");  // root's: the watcher may not look at its files
    EXPECT_EQ(watcher.readLine(2200ms), std::nullopt);
    NodeHolder readable(devices / "video1", "holder", NOBODY);
    const auto line = watcher.readLine(2200ms);
    ASSERT_TRUE(line);
    EXPECT_TRUE(cameraOf(*line));
}

TEST(VideoNodes, AreTheNumberedVideoEntriesInNumberOrder)
{
    DeviceFolder devices;
    std::vector<std::uint32_t> numbers;
    for (const auto& node : platform::video::captureNodes(devices.path())) {
        numbers.push_back(node.number);
        EXPECT_EQ(node.path, devices / ("video" + std::to_string(node.number)));
    }
    EXPECT_EQ(numbers, (std::vector<std::uint32_t>{0, 1, 12}));
    EXPECT_TRUE(platform::video::captureNodes(devices / "missing").empty());
}

// The scan of open files is skipped while no node was opened or closed.
TEST(NodeActivity, ReportsOpensClosesAndReplacedNodes)
{
    DeviceFolder devices;
    platform::video::NodeActivity activity;
    const std::vector<std::string> nodes{devices / "video0", devices / "video1"};
    EXPECT_TRUE(activity.changedSince(nodes)) << "the first look";
    EXPECT_FALSE(activity.changedSince(nodes));
    {
        NodeHolder holder(devices / "video1");
        EXPECT_TRUE(activity.changedSince(nodes)) << "opened";
        EXPECT_FALSE(activity.changedSince(nodes));
    }
    EXPECT_TRUE(activity.changedSince(nodes)) << "closed by the holder's end";
    EXPECT_FALSE(activity.changedSince(nodes));
    EXPECT_TRUE(activity.changedSince({devices / "video0"})) << "another set of nodes";

    std::filesystem::remove(devices / "video0");
    std::ofstream(devices / "video0") << "a new node";
    EXPECT_TRUE(activity.changedSince({devices / "video0"})) << "replaced";
    EXPECT_FALSE(activity.changedSince({devices / "video0"}));
    {
        NodeHolder holder(devices / "video0");
    }
    EXPECT_TRUE(activity.changedSince({devices / "video0"})) << "the new node is watched";
}

// A stand-in process table: numbered folders with fd links and comm files.
TEST(NodeHolders, OnePassFindsEveryHeldNodeAndSkipsWhatItCannotUse)
{
    TempFolder table;
    const std::string nodeA = "/dev/video0", nodeB = "/dev/video2", nodeC = "/dev/video4";
    auto process = [&](const std::string& pid, const std::string& command,
                       const std::vector<std::pair<std::string, std::string>>& files) {
        std::filesystem::create_directories(table / (pid + "/fd"));
        std::ofstream(table / (pid + "/comm")) << command << "\n";
        for (const auto& [fd, target] : files) {
            std::filesystem::create_symlink(target, table / (pid + "/fd/" + fd));
        }
    };
    process("100", "call-app", {{"0", "/dev/null"}, {"7", nodeA}, {"8", "socket:[1234]"}});
    process("200", "pipewire", {{"3", nodeB}});
    process("201", "wireplumber", {{"3", nodeB}});
    process("self", "not-a-pid", {{"3", nodeC}});
    process("300", "prefix", {{"3", nodeC + "0"}});
    std::filesystem::create_directories(table / "400");  // no fd folder: gone, or a kernel thread
    std::ofstream(table / "500") << "a file, not a process";

    EXPECT_EQ(platform::video::heldNodes(table.path(), {nodeA, nodeB, nodeC}), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(platform::video::heldNodes(table / "missing", {nodeA}), std::vector<bool>{false});
    EXPECT_EQ(platform::video::heldNodes(table.path(), {}), std::vector<bool>{});
}

}  // namespace
