#pragma once
// Sandboxes built the way Flatpak builds them, from the same two programs:
// bubblewrap (a new PID namespace, a fresh /proc, a throw-away root with a
// read-only /usr, a /.flatpak-info naming the app, the user's home and
// runtime folders only as far as finish-args grant them) and
// xdg-dbus-proxy (the session bus filtered by --talk rules). The tests run
// real programs inside, so they see what an app under Flatpak sees.

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/prerequisite.h"
#include "tests/support/temp_folder.h"

namespace test_support {

// The full path of bwrap or xdg-dbus-proxy, "" when it is not installed.
std::string sandboxTool(const std::string& name);

// Why bwrap and xdg-dbus-proxy cannot build a sandbox here, "" when they
// can (both installed, and a PID namespace can be made).
std::string sandboxProblem();

// A filtered view of a bus, as Flatpak gives a sandbox the session bus:
// xdg-dbus-proxy --filter, allowed to talk to the given names only (each as
// a --talk rule, "org.example.*" for a name and the names below it).
class BusProxy {
public:
    BusProxy(const std::string& busAddress, const std::vector<std::string>& talkNames);
    ~BusProxy() = default;
    BusProxy(const BusProxy&) = delete;
    BusProxy& operator=(const BusProxy&) = delete;

    bool running() const { return !socket.empty(); }
    const std::string& socketPath() const { return socket; }
    std::string address() const { return "unix:path=" + socket; }

private:
    TempFolder folder;
    std::optional<ChildProcess> proxy;
    std::string socket;
};

// What an app's manifest grants, as its finish-args say.
struct FinishArgs {
    // --socket=pulseaudio: the socket of PULSE_SERVER ("unix:PATH"),
    // bound where Flatpak puts it.
    std::string pulseServer;
    // --filesystem=xdg-run/pipewire-0: the PipeWire daemon's socket.
    std::string pipewireSocket;
    // The session bus as the proxy filters it (--talk-name=...).
    std::string busProxySocket;
    // --filesystem=PATH:ro and --filesystem=PATH: host folders (or files)
    // bound at the same place. Missing ones are left out, as Flatpak does.
    std::vector<std::string> readOnly;
    std::vector<std::string> readWrite;
    // The app's own files (what it installs under /app), bound read-only at
    // /app/bin/NAME.
    std::vector<std::string> appFiles;
    // --env=VAR=VALUE.
    std::map<std::string, std::string> environment;
};

class FlatpakSandbox {
public:
    // home: the user's real home (HOME inside, as under Flatpak); the
    // app's private folder ~/.var/app/APP is made and bound as Flatpak
    // does, and XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_CACHE_HOME point
    // into it. hostDataHome, hostConfigHome: the XDG_DATA_HOME and
    // XDG_CONFIG_HOME of the host's session, which Flatpak passes on as
    // HOST_XDG_DATA_HOME and HOST_XDG_CONFIG_HOME; "" for none.
    FlatpakSandbox(std::string appId, std::filesystem::path home, FinishArgs grants, std::string hostDataHome = "",
                   std::string hostConfigHome = "");

    // The bwrap command that runs program (a host file, bound read-only at
    // /app/bin/NAME, as an app's own files are) with the arguments inside.
    // Programs under /usr are run from there.
    std::vector<std::string> command(const std::string& program, const std::vector<std::string>& args) const;

    // Starts it; its standard output is captured when asked.
    std::unique_ptr<ChildProcess> start(const std::string& program, const std::vector<std::string>& args,
                                        bool captureOutput = false) const;
    RunResult run(const std::string& program, const std::vector<std::string>& args,
                  std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

    const std::string& appId() const { return app; }
    std::filesystem::path privateFolder() const { return home / ".var/app" / app; }

private:
    std::string app;
    std::filesystem::path home;
    FinishArgs grants;
    std::string hostDataHome;
    std::string hostConfigHome;
    TempFolder scratch;  // the /.flatpak-info file
};

}  // namespace test_support

// In a test's SetUp: without bwrap and xdg-dbus-proxy (or a kernel that lets
// bwrap make a PID namespace) the test fails inside the test command, which
// installed both, and is skipped, with the reason, elsewhere.
#define TALVENOR_REQUIRE_SANDBOX_TOOLS() \
    TALVENOR_REQUIRE_PREREQUISITE(test_support::sandboxProblem().empty(), test_support::sandboxProblem())
