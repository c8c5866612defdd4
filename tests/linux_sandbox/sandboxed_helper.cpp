// The shipped helper as a Flatpak host starts it, run from inside the
// session of a private Akonadi (tests/linux_kde/akonadi_session.h runs its
// commands there, where the server's folders are known): in the host's
// sandbox with only the finish-args the README lists for Akonadi, the
// session bus through xdg-dbus-proxy, and the session's XDG_CONFIG_HOME
// passed on as HOST_XDG_CONFIG_HOME, as Flatpak does. Its arguments are the
// helper's; it prints the helper's standard output and ends with its status.

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "tests/support/flatpak_sandbox.h"
#include "tests/support/temp_folder.h"

namespace {

std::string variable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The files a sanitizer's options name (suppressions=PATH, options
// separated by colons).
std::vector<std::string> suppressionFiles(const std::string& options)
{
    std::vector<std::string> files;
    const std::string key = "suppressions=";
    for (auto at = options.find(key); at != std::string::npos; at = options.find(key, at + 1)) {
        // Not the end of another option's name (print_suppressions=0).
        if (at > 0 && options[at - 1] != ':') continue;
        const auto start = at + key.size();
        files.push_back(options.substr(start, options.find(':', start) - start));
    }
    return files;
}

// An exit status no helper gives: the sandbox could not be built.
constexpr int NO_SANDBOX = 125;

}  // namespace

int main(int argc, char** argv)
{
    const std::string configHome = variable("XDG_CONFIG_HOME");
    const std::string runtime = variable("XDG_RUNTIME_DIR");
    if (!test_support::sandboxProblem().empty() || configHome.empty() || runtime.empty()) {
        std::cerr << "no sandbox: " << test_support::sandboxProblem() << "\n";
        return NO_SANDBOX;
    }
    // --talk-name=org.freedesktop.Akonadi --talk-name=org.freedesktop.Akonadi.*
    test_support::BusProxy proxy(variable("DBUS_SESSION_BUS_ADDRESS"),
                                 {"org.freedesktop.Akonadi", "org.freedesktop.Akonadi.*"});
    if (!proxy.running()) {
        std::cerr << "no bus proxy\n";
        return NO_SANDBOX;
    }
    test_support::FinishArgs grants;
    grants.busProxySocket = proxy.socketPath();
    // --filesystem=xdg-config/akonadi:ro, xdg-config/emailidentities:ro and
    // xdg-run/akonadi:ro.
    grants.readOnly = {configHome + "/akonadi", configHome + "/emailidentities", runtime + "/akonadi"};
    grants.appFiles = {TALVENOR_HELPER, KDE_PLUGIN};
    // What the host passes on from its own environment.
    for (const char* name : {"AKONADI_INSTANCE", "TZ", "LC_ALL", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
        if (std::getenv(name) != nullptr) grants.environment[name] = variable(name);
    }
    // Only sanitizer builds read them.
    for (const char* name : {"LSAN_OPTIONS", "TSAN_OPTIONS"}) {
        for (auto& file : suppressionFiles(variable(name))) grants.readOnly.push_back(file);
    }

    const test_support::TempFolder home;
    const test_support::FlatpakSandbox sandbox("com.corvanet.talvenor", home.path(), grants, "", configHome);
    const auto result = sandbox.run(TALVENOR_HELPER, std::vector<std::string>(argv + 1, argv + argc));
    std::cout << result.output << std::flush;
    return result.status.exited ? result.status.code : 128 + result.status.code;
}
