#include "tests/linux_kde/akonadi_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace kde_test {
namespace {

std::string contentsOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every "BEGIN:name" ... "END:name" block of the text, with its line end.
std::vector<std::string> blocks(const std::string& text, const std::string& name)
{
    std::vector<std::string> found;
    const std::string begin = "BEGIN:" + name;
    const std::string end = "END:" + name;
    for (auto at = text.find(begin); at != std::string::npos; at = text.find(begin, at + 1)) {
        auto stop = text.find(end, at);
        if (stop == std::string::npos) break;
        stop = text.find('\n', stop);
        found.push_back(text.substr(at, stop == std::string::npos ? std::string::npos : stop + 1 - at));
    }
    return found;
}

std::string tzidOf(const std::string& zone)
{
    const auto at = zone.find("TZID:");
    if (at == std::string::npos) return "";
    const auto end = zone.find_first_of("\r\n", at);
    return zone.substr(at + 5, end - at - 5);
}

// Single-quoted for the shell; the tests' texts hold no quote.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

std::string oneCalendarFile(const std::string& folder)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".ics") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    std::string zones;
    std::string events;
    std::set<std::string> zoneIds;
    for (const auto& file : files) {
        const std::string text = contentsOf(file);
        for (const auto& zone : blocks(text, "VTIMEZONE")) {
            if (zoneIds.insert(tzidOf(zone)).second) zones += zone;
        }
        for (const auto& event : blocks(text, "VEVENT")) events += event;
    }
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Talvenor Tests//KDE calendar//EN\r\n" + zones + events +
           "END:VCALENDAR\r\n";
}

std::vector<HelperRun> runInAkonadi(const std::vector<KdeCalendar>& calendars,
                                    const std::vector<std::string>& identityAddresses,
                                    const std::vector<HelperCommand>& commands, bool runnerMustSucceed)
{
    test_support::TempFolder folder;
    const std::filesystem::path root = folder.path();
    // The runner copies these into its own folders "config" and "data"; with
    // a folder of ours named "config" the resources lost their settings.
    std::filesystem::create_directories(root / "xdgconfig");
    std::filesystem::create_directories(root / "xdgdata");

    // Resources of a kind are numbered in the order the runner creates them.
    std::ofstream configuration(root / "config.xml");
    configuration << "<config>\n<confighome>xdgconfig</confighome>\n<datahome>xdgdata</datahome>\n";
    std::size_t files = 0;
    std::size_t folders = 0;
    std::size_t davs = 0;
    std::string folderResources;
    for (std::size_t i = 0; i < calendars.size(); ++i) {
        const auto path = root / ("calendar-" + std::to_string(i));
        if (calendars[i].kind == KdeCalendar::Kind::CalDav) {
            // No time range: the fixture week lies in the past. The user
            // name is the server's; its password is the wallet's.
            std::ofstream(root / "xdgconfig" / ("akonadi_davgroupware_resource_" + std::to_string(davs++) + "rc"))
                << "[General]\nsettingsVersion=3\ndisplayName=" << calendars[i].displayName
                << "\nremoteUrls=$default$|CalDav|" << calendars[i].text
                << "\ndefaultUsername=me\nlimitSyncRange=false\nrefreshInterval=0\nreadOnly=true\n";
            configuration << "<agent synchronize=\"true\">akonadi_davgroupware_resource</agent>\n";
            continue;
        }
        if (calendars[i].kind == KdeCalendar::Kind::Folder) {
            // The resource reads a file only when its name is the event's UID.
            std::filesystem::create_directories(path);
            for (const auto& event : blocks(calendars[i].text, "VEVENT")) {
                const auto at = event.find("UID:");
                const std::string uid = event.substr(at + 4, event.find_first_of("\r\n", at) - at - 4);
                std::ofstream(path / uid) << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Talvenor Tests//EN\r\n"
                                          << event << "END:VCALENDAR\r\n";
            }
            const std::string name = "akonadi_icaldir_resource_" + std::to_string(folders);
            std::ofstream(root / "xdgconfig" / (name + "rc"))
                << "[General]\nPath=" << path.string() << "\nReadOnly=true\n";
            folderResources += " " + name;
            ++folders;
            configuration << "<agent synchronize=\"true\">akonadi_icaldir_resource</agent>\n";
            continue;
        }
        std::ofstream(path.string() + ".ics") << calendars[i].text;
        std::ofstream(root / "xdgconfig" / ("akonadi_ical_resource_" + std::to_string(files++) + "rc"))
            << "[General]\nPath=" << path.string() << ".ics\nDisplayName=" << calendars[i].displayName
            << "\nReadOnly=true\nMonitorFile=false\n";
        configuration << "<agent synchronize=\"true\">akonadi_ical_resource</agent>\n";
    }
    // KDE's network workers listen on a socket in the runtime folder, which
    // must be the user's alone.
    std::filesystem::create_directories(root / "runtime");
    std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all);
    configuration << "<envvar name=\"XDG_RUNTIME_DIR\">" << (root / "runtime").string() << "</envvar>\n"
                  << "<envvar name=\"QT_QPA_PLATFORM\">offscreen</envvar>\n<dbbackend>sqlite</dbbackend>\n</config>\n";
    configuration.close();

    std::ofstream identities(root / "xdgconfig" / "emailidentities");
    for (std::size_t i = 0; i < identityAddresses.size(); ++i) {
        identities << "[Identity #" << i << "]\nEmail Address=" << identityAddresses[i] << "\nIdentity=Identity " << i
                   << "\nuoid=" << (i + 1) << "\n";
    }
    identities.close();

    // The runner runs one program once everything is up, then shuts down.
    std::ofstream script(root / "commands.sh");
    // Only sanitizer builds read it: Qt's and KDE's process-long data.
    script << "export TZ=Asia/Tokyo LC_ALL=C LSAN_OPTIONS="
           << quoted(std::string("suppressions=") + KDE_LSAN_SUPPRESSIONS + ":print_suppressions=0")
           << " TSAN_OPTIONS=\"$TSAN_OPTIONS\":"
           << quoted(std::string("report_mutex_bugs=0:suppressions=") + TSAN_SUPPRESSIONS) << "\n";
    // The server as the bus knows it: the runner's own, whatever else runs.
    script << "SERVER=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
              "org.freedesktop.DBus.GetConnectionUnixProcessID "
              "string:org.freedesktop.Akonadi.$(echo \"$AKONADI_INSTANCE\" | tr . _) | awk '/uint32/ {print $2}')\n"
              "offline() { dbus-send --session --print-reply --dest=org.freedesktop.Akonadi.Agent.$1.$AKONADI_INSTANCE "
              "/ org.freedesktop.Akonadi.Agent.Status.setOnline boolean:false >/dev/null; }\n"
              "set --"
           << folderResources << "\n";
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const std::string run = (root / ("run-" + std::to_string(i))).string();
        if (!commands[i].before.empty()) script << commands[i].before << "\n";
        if (!commands[i].during.empty()) script << "(" << commands[i].during << ") &\n";
        script << "started=$(date +%s%N)\nenv";
        for (const auto& [name, value] : commands[i].environment) script << " " << quoted(name + "=" + value);
        script << " " << quoted(commands[i].helper) << " --calendar";
        for (const auto& argument : commands[i].arguments) script << " " << quoted(argument);
        script << " >" << quoted(run + ".out") << " 2>" << quoted(run + ".err") << "\necho $? >"
               << quoted(run + ".status") << "\necho $(( ($(date +%s%N) - started) / 1000000 )) >"
               << quoted(run + ".elapsed") << "\nwait\n";
    }
    script.close();

    // The runner's bus starts nothing of the machine's (the desktop's
    // calendar service would otherwise join in): the runner starts Akonadi
    // itself. It starts the stand-in wallet when the DAV resource asks.
    std::filesystem::create_directories(root / "services");
    std::ofstream(root / "services" / "org.kde.kwalletd5.service")
        << "[D-BUS Service]\nName=org.kde.kwalletd5\nExec=/usr/bin/python3 " << WALLET_STAND_IN << "\n";
    std::ofstream(root / "bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>"
           "<servicedir>"
        << (root / "services").string()
        << "</servicedir><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    const std::string log = (root / "runner.log").string();
    const auto runRunner = [&] {
        return test_support::run(
            "/bin/sh",
            {"sh", "-c",
             "exec dbus-run-session --config-file=\"$4\" -- akonaditest -c \"$1\" -b sqlite /bin/sh \"$2\" >\"$3\" "
             "2>&1",
             "sh", (root / "config.xml").string(), (root / "commands.sh").string(), log, (root / "bus.conf").string()},
            {{"QT_QPA_PLATFORM", "offscreen"}}, std::chrono::seconds(120));
    };
    auto result = runRunner();
    // The runner gives its resources a fixed time (about 30 s) to take in
    // their calendars, and on a busy machine a slow start misses it: then it
    // ran none of the commands, and one more start tells a slow machine from
    // a broken set-up.
    if (contentsOf(log).find("Setup has failed") != std::string::npos) result = runRunner();
    EXPECT_TRUE(result.status.exited && (result.status.code == 0 || !runnerMustSucceed))
        << "akonaditest ended with " << result.status.code << "; its log:\n"
        << contentsOf(log);

    std::vector<HelperRun> runs;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const std::string run = (root / ("run-" + std::to_string(i))).string();
        const std::string status = contentsOf(run + ".status");
        HelperRun helperRun{};
        helperRun.status = {!status.empty(), status.empty() ? -1 : std::stoi(status)};
        helperRun.output = contentsOf(run + ".out");
        helperRun.errors = contentsOf(run + ".err");
        const std::string elapsed = contentsOf(run + ".elapsed");
        if (!elapsed.empty()) helperRun.elapsed = std::chrono::milliseconds(std::stol(elapsed));
        runs.push_back(helperRun);
    }
    return runs;
}

}  // namespace kde_test
