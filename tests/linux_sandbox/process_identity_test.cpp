// Which process a sound-server stream belongs to, when pids come from other
// PID namespaces: streams grouped into process objects over made-up
// process tables, and the /proc checks against this process, its threads
// and a process in a real PID namespace of its own.

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "platform/linux/procfs/flatpak_info.h"
#include "platform/linux/procfs/own_processes.h"
#include "platform/linux/pulse/stream_processes.h"
#include "platform/process.h"
#include "tests/support/child_process.h"
#include "tests/support/flatpak_sandbox.h"
#include "tests/support/temp_folder.h"

namespace {

using platform::pulse::Identity;
using platform::pulse::OwnProcesses;
using platform::pulse::ProcessObject;
using platform::pulse::ProcessRegistry;
using platform::pulse::Stream;

// The helper's own namespace, made up: pid to program, and the sandboxed
// ones' app ids.
class MadeUpProcesses : public OwnProcesses {
public:
    std::map<std::int32_t, std::string> programs;
    std::map<std::int32_t, std::string> sandboxes;

    bool isOwn(std::int32_t pid, const std::string& program) const override
    {
        const auto found = programs.find(pid);
        return found != programs.end() && (program.empty() || found->second == program);
    }
    std::optional<std::string> sandboxAppId(std::int32_t pid) const override
    {
        const auto found = sandboxes.find(pid);
        if (found == sandboxes.end()) return std::nullopt;
        return found->second;
    }
};

Identity pulseClient(const std::string& pid, const std::string& binary, const std::string& portalAppId = "")
{
    Identity identity;
    identity.processId = pid;
    identity.binary = binary;
    identity.portalAppId = portalAppId;
    return identity;
}

Stream recording(std::uint32_t client)
{
    Stream stream;
    stream.client = client;
    stream.record = true;
    stream.onMicrophone = true;
    return stream;
}

struct Seen {
    std::optional<std::int32_t> pid;
    std::optional<std::string> applicationId;
    bool operator<(const Seen& other) const
    {
        return std::tie(pid, applicationId) < std::tie(other.pid, other.applicationId);
    }
    bool operator==(const Seen& other) const = default;
};

std::set<Seen> seen(const std::vector<ProcessObject>& objects)
{
    std::set<Seen> result;
    for (const auto& object : objects) result.insert({object.pid, object.applicationId});
    return result;
}

// Each row: the helper's namespace as the process table shows it, the
// clients the server lists (each with one recording stream), and the
// process objects that must come out.
TEST(ProcessIdentity, PidsOnlyWhereTheyAreOurs)
{
    struct Case {
        const char* what;
        std::map<std::int32_t, std::string> ownPrograms;
        std::map<std::int32_t, std::string> ownSandboxes;
        std::vector<Identity> clients;
        std::set<Seen> expected;
    };
    Identity pipewireNative;  // a native PipeWire client: the kernel's pid first
    pipewireNative.connectionPid = "4242";
    pipewireNative.processId = "2";
    pipewireNative.binary = "pw-record";
    Identity throughPipewirePulse = pipewireNative;  // pipewire-pulse's own pid is no client's
    throughPipewirePulse.clientApi = "pipewire-pulse";
    throughPipewirePulse.binary = "pacat";
    const std::vector<Case> cases = {
        {"an unsandboxed recorder of ours", {{700, "pacat"}}, {}, {pulseClient("700", "pacat")}, {{700, "pacat"}}},
        {"a sandboxed recorder's pid 2 is the helper's host, another program",
         {{2, "talvenor-host"}, {3, "talvenor-helper"}},
         {},
         {pulseClient("2", "pacat")},
         {{std::nullopt, "pacat"}}},
        {"pid 9 is none of our processes (a thread, say)",
         {{2, "host"}},
         {},
         {pulseClient("9", "pacat")},
         {{std::nullopt, "pacat"}}},
        {"two sandboxes' pid 2 stay two processes, by their portal app ids",
         {{2, "kthreadd"}},
         {},
         {pulseClient("2", "pacat", "org.example.One"), pulseClient("2", "pacat", "org.example.Two")},
         {{std::nullopt, "org.example.One"}, {std::nullopt, "org.example.Two"}}},
        {"two clients of one process of ours are one process",
         {{700, "pacat"}},
         {},
         {pulseClient("700", "pacat"), pulseClient("700", "pacat")},
         {{700, "pacat"}}},
        {"the portal app id before the program name",
         {},
         {},
         {pulseClient("2", "pacat", "org.example.Call")},
         {{std::nullopt, "org.example.Call"}}},
        {"a sandboxed process of ours: its /.flatpak-info app id",
         {{700, "pacat"}},
         {{700, "com.corvanet.talvenor.Host"}},
         {pulseClient("700", "pacat")},
         {{700, "com.corvanet.talvenor.Host"}}},
        {"a native client's kernel pid where it is ours",
         {{4242, "pw-record"}},
         {},
         {pipewireNative},
         {{4242, "pw-record"}}},
        {"a native client seen from a sandbox: its own pid where that is ours",
         {{2, "pw-record"}},
         {},
         {pipewireNative},
         {{2, "pw-record"}}},
        {"pipewire-pulse's pid never stands for its client",
         {{4242, "pacat"}},
         {},
         {throughPipewirePulse},
         {{std::nullopt, "pacat"}}},
        {"no program named: a pid that is a process of ours",
         {{700, "anything"}},
         {},
         {pulseClient("700", "")},
         {{700, std::nullopt}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MadeUpProcesses processes;
        processes.programs = c.ownPrograms;
        processes.sandboxes = c.ownSandboxes;
        std::map<std::uint32_t, Identity> clients;
        std::vector<Stream> streams;
        for (std::size_t i = 0; i < c.clients.size(); ++i) {
            const auto client = static_cast<std::uint32_t>(10 + i);
            clients[client] = c.clients[i];
            streams.push_back(recording(client));
        }
        ProcessRegistry registry;
        EXPECT_EQ(seen(registry.build(clients, streams, processes)), c.expected);
    }
}

// A process without a pid of ours keeps its identifier from look to look as
// long as its client stays, like any other.
TEST(ProcessIdentity, ForeignProcessesKeepTheirIdentifiers)
{
    MadeUpProcesses processes;
    std::map<std::uint32_t, Identity> clients{{10, pulseClient("2", "pacat", "org.example.One")},
                                              {11, pulseClient("2", "pacat", "org.example.Two")}};
    const std::vector<Stream> streams{recording(10), recording(11)};
    ProcessRegistry registry;
    const auto first = registry.build(clients, streams, processes);
    const auto second = registry.build(clients, streams, processes);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(first[i].id, second[i].id);
        EXPECT_EQ(first[i].applicationId, second[i].applicationId);
    }
    EXPECT_NE(first[0].id, first[1].id);
}

std::string ownCommandName()
{
    std::ifstream in("/proc/self/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

TEST(OwnProcesses, ThisProcessItsThreadsAndOthers)
{
    const auto self = static_cast<std::int32_t>(::getpid());
    const std::string name = ownCommandName();
    const std::string executable = std::filesystem::read_symlink("/proc/self/exe").filename();
    EXPECT_TRUE(platform::procfs::isOwnProcess(self, name));
    EXPECT_TRUE(platform::procfs::isOwnProcess(self, executable));
    EXPECT_TRUE(platform::procfs::isOwnProcess(self, ""));
    EXPECT_FALSE(platform::procfs::isOwnProcess(self, "pacat"));
    EXPECT_FALSE(platform::procfs::isOwnProcess(0, ""));
    EXPECT_FALSE(platform::procfs::isOwnProcess(-1, ""));
    // A thread's id opens in /proc too, but names no process.
    std::promise<std::int32_t> threadId;
    std::promise<void> done;
    std::thread thread([&] {
        threadId.set_value(static_cast<std::int32_t>(::syscall(SYS_gettid)));
        done.get_future().wait();
    });
    const std::int32_t tid = threadId.get_future().get();
    EXPECT_FALSE(platform::procfs::isOwnProcess(tid, name));
    EXPECT_FALSE(platform::procfs::isOwnProcess(tid, ""));
    done.set_value();
    thread.join();
    // Not sandboxed: no app id.
    EXPECT_EQ(platform::procfs::sandboxAppId(self), std::nullopt);
}

// A process in a sandbox of its own, seen from here: its pid there (2) is
// not its pid here, and its app id comes from its /.flatpak-info.
TEST(OwnProcesses, AProcessInAFlatpakSandbox)
{
    TALVENOR_REQUIRE_SANDBOX_TOOLS();
    test_support::TempFolder home;
    test_support::FlatpakSandbox sandbox("org.example.Sleeper", home.path(), {});
    auto sleeper = sandbox.start("/usr/bin/sh", {"-c", "echo $$; exec sleep 30"}, true);
    const auto insidePid = sleeper->readLine(std::chrono::seconds(20));
    ASSERT_TRUE(insidePid.has_value());
    // bwrap, its reaper (the sandbox's pid 1), then the shell become sleep:
    // the sleep whose grandparent is bwrap (other sandboxes may sleep too).
    std::optional<std::int32_t> outsidePid;
    for (int tries = 0; tries < 200 && !outsidePid; ++tries) {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::ifstream comm(entry.path() / "comm");
            std::string name;
            std::getline(comm, name);
            if (name != "sleep") continue;
            const std::int32_t pid = std::atoi(entry.path().filename().c_str());
            const auto reaper = platform::parentProcessID(pid);
            if (reaper && platform::parentProcessID(*reaper) == sleeper->pid()) outsidePid = pid;
        }
        if (!outsidePid) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(outsidePid.has_value());
    EXPECT_EQ(*insidePid, "2");
    EXPECT_TRUE(platform::procfs::isOwnProcess(*outsidePid, "sleep"));
    EXPECT_EQ(platform::procfs::sandboxAppId(*outsidePid), "org.example.Sleeper");
    EXPECT_FALSE(platform::procfs::isOwnProcess(2, "sleep"));  // pid 2 here is not it
    sleeper->kill(SIGKILL);
}

TEST(FlatpakInfo, AppIdOfTheApplicationGroup)
{
    struct Case {
        const char* text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"[Application]\nname=org.example.Call\nruntime=runtime/x/1\n", "org.example.Call"},
        {"# made by flatpak\n[Instance]\nname=wrong\n[Application]\r\nname = org.example.Call \r\n",
         "org.example.Call"},
        {"[Runtime]\nname=org.example.Platform\n", std::nullopt},
        {"[Application]\nruntime=runtime/x/1\n", std::nullopt},
        {"[Application]\nname=\n", std::nullopt},
        {"[Application]\nname=org.example.Call\"},{\"x\n", std::nullopt},  // no app id Flatpak allows
        {"[Application]\nname=org.exa\xff"
         "mple\n",
         std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(platform::procfs::appIdInFlatpakInfo(c.text), c.expected);
    }
}

}  // namespace
