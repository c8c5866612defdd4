#include "tests/support/flatpak_sandbox.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

namespace test_support {
namespace {

using namespace std::chrono_literals;

std::string runtimeFolder() { return "/run/user/" + std::to_string(::getuid()); }

std::string withoutUnixPrefix(const std::string& server)
{
    const std::string prefix = "unix:";
    return server.rfind(prefix, 0) == 0 ? server.substr(prefix.size()) : server;
}

}  // namespace

std::string sandboxTool(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = folder + "/" + name;
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

std::string sandboxProblem()
{
    static const std::string problem = [] {
        for (const char* tool : {"bwrap", "xdg-dbus-proxy"}) {
            if (sandboxTool(tool).empty()) return std::string(tool) + " is not installed";
        }
        const auto tried =
            test_support::run(sandboxTool("bwrap"), {"bwrap", "--unshare-pid", "--die-with-parent", "--proc", "/proc",
                                                     "--ro-bind", "/usr", "/usr", "--symlink", "usr/lib", "/lib",
                                                     "--symlink", "usr/lib64", "/lib64", "--", "/usr/bin/true"});
        if (!tried.status.exited || tried.status.code != 0) {
            return std::string("bwrap cannot make a PID namespace here");
        }
        return std::string();
    }();
    return problem;
}

BusProxy::BusProxy(const std::string& busAddress, const std::vector<std::string>& talkNames)
{
    const std::string path = folder / "bus";
    std::vector<std::string> args{"xdg-dbus-proxy", busAddress, path, "--filter"};
    for (const auto& name : talkNames) args.push_back("--talk=" + name);
    proxy.emplace(sandboxTool("xdg-dbus-proxy"), args);
    // The proxy makes its socket once it listens.
    for (int tries = 0; tries < 500; ++tries) {
        if (std::filesystem::exists(path)) {
            socket = path;
            return;
        }
        std::this_thread::sleep_for(20ms);
    }
}

FlatpakSandbox::FlatpakSandbox(std::string appId, std::filesystem::path home, FinishArgs grants,
                               std::string hostDataHome, std::string hostConfigHome)
    : app(std::move(appId)),
      home(std::move(home)),
      grants(std::move(grants)),
      hostDataHome(std::move(hostDataHome)),
      hostConfigHome(std::move(hostConfigHome))
{
    std::ofstream(scratch / "flatpak-info")
        << "[Application]\nname=" << app << "\nruntime=runtime/org.example.Platform/"
        << "x86_64/1\n\n[Instance]\ninstance-id=1\n";
    for (const char* folder : {"data", "config", "cache"}) {
        std::filesystem::create_directories(privateFolder() / folder);
    }
}

std::vector<std::string> FlatpakSandbox::command(const std::string& program, const std::vector<std::string>& args) const
{
    const std::string runtime = runtimeFolder();
    const std::string inside =
        program.rfind("/usr/", 0) == 0 ? program : "/app/bin/" + std::filesystem::path(program).filename().string();
    const std::string privateFolderText = privateFolder().string();
    std::vector<std::string> line{"bwrap",
                                  "--unshare-pid",
                                  "--die-with-parent",
                                  "--new-session",
                                  "--proc",
                                  "/proc",
                                  "--dev",
                                  "/dev",
                                  "--tmpfs",
                                  "/tmp",
                                  "--ro-bind",
                                  "/usr",
                                  "/usr",
                                  "--symlink",
                                  "usr/bin",
                                  "/bin",
                                  "--symlink",
                                  "usr/sbin",
                                  "/sbin",
                                  "--symlink",
                                  "usr/lib",
                                  "/lib",
                                  "--symlink",
                                  "usr/lib64",
                                  "/lib64",
                                  "--ro-bind",
                                  "/etc",
                                  "/etc",
                                  "--dir",
                                  runtime,
                                  "--chmod",
                                  "0700",
                                  runtime,
                                  "--ro-bind",
                                  scratch / "flatpak-info",
                                  "/.flatpak-info",
                                  "--bind",
                                  privateFolderText,
                                  privateFolderText};
    auto add = [&line](std::initializer_list<std::string> words) { line.insert(line.end(), words); };
    if (!grants.pulseServer.empty()) {
        add({"--bind", withoutUnixPrefix(grants.pulseServer), runtime + "/pulse/native"});
    }
    if (!grants.pipewireSocket.empty()) add({"--bind", grants.pipewireSocket, runtime + "/pipewire-0"});
    if (!grants.busProxySocket.empty()) add({"--bind", grants.busProxySocket, runtime + "/bus"});
    for (const auto& path : grants.readOnly) add({"--ro-bind-try", path, path});
    for (const auto& path : grants.readWrite) add({"--bind-try", path, path});
    for (const auto& file : grants.appFiles) {
        add({"--ro-bind", file, "/app/bin/" + std::filesystem::path(file).filename().string()});
    }
    if (inside != program &&
        std::find(grants.appFiles.begin(), grants.appFiles.end(), program) == grants.appFiles.end()) {
        add({"--ro-bind", program, inside});
    }
    add({"--clearenv",
         "--setenv",
         "PATH",
         "/app/bin:/usr/bin",
         "--setenv",
         "HOME",
         home.string(),
         "--setenv",
         "XDG_RUNTIME_DIR",
         runtime,
         "--setenv",
         "XDG_DATA_HOME",
         privateFolderText + "/data",
         "--setenv",
         "XDG_CONFIG_HOME",
         privateFolderText + "/config",
         "--setenv",
         "XDG_CACHE_HOME",
         privateFolderText + "/cache",
         "--setenv",
         "FLATPAK_ID",
         app,
         "--chdir",
         "/"});
    if (!grants.pulseServer.empty()) add({"--setenv", "PULSE_SERVER", "unix:" + runtime + "/pulse/native"});
    if (!grants.busProxySocket.empty()) {
        add({"--setenv", "DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime + "/bus"});
    }
    if (!hostDataHome.empty()) add({"--setenv", "HOST_XDG_DATA_HOME", hostDataHome});
    if (!hostConfigHome.empty()) add({"--setenv", "HOST_XDG_CONFIG_HOME", hostConfigHome});
    for (const auto& [name, value] : grants.environment) add({"--setenv", name, value});
    line.push_back("--");
    line.push_back(inside);
    line.insert(line.end(), args.begin(), args.end());
    return line;
}

std::unique_ptr<ChildProcess> FlatpakSandbox::start(const std::string& program, const std::vector<std::string>& args,
                                                    bool captureOutput) const
{
    return std::make_unique<ChildProcess>(sandboxTool("bwrap"), command(program, args),
                                          std::map<std::string, std::string>{}, captureOutput);
}

RunResult FlatpakSandbox::run(const std::string& program, const std::vector<std::string>& args,
                              std::chrono::milliseconds timeout) const
{
    return test_support::run(sandboxTool("bwrap"), command(program, args), {}, timeout);
}

}  // namespace test_support
