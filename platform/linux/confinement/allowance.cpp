#include "platform/linux/confinement/allowance.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/linux/calendar/thunderbird/profiles.h"
#include "platform/linux/calendar/user_folders.h"
#include "platform/linux/calendar/vdir/store_folder.h"
#include "platform/linux/confinement/pulse_server.h"

namespace platform::confinement {
namespace {

// A variable holding an absolute path; relative ones are ignored, as the
// base directory rules say.
std::optional<std::string> absoluteVariable(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return std::nullopt;
    return std::string(value);
}

// The user's home and data folder as the calendar sources find them, also
// from inside a sandbox, so what is allowed stays in step with what they read.
std::optional<std::string> homeFolder()
{
    if (auto home = calendar::homeFolder()) return home->string();
    return std::nullopt;
}

std::optional<std::string> configHome()
{
    if (auto folder = absoluteVariable("XDG_CONFIG_HOME")) return folder;
    if (auto home = homeFolder()) return *home + "/.config";
    return std::nullopt;
}

std::optional<std::string> dataHome()
{
    if (auto folder = calendar::dataFolder()) return folder->string();
    return std::nullopt;
}

// The absolute entries of a colon-separated list of folders.
std::vector<std::string> folderList(const char* variable)
{
    std::vector<std::string> folders;
    std::string_view list = std::getenv(variable) ? std::getenv(variable) : "";
    while (!list.empty()) {
        const auto colon = std::min(list.find(':'), list.size());
        if (list[0] == '/') folders.emplace_back(list.substr(0, colon));
        list.remove_prefix(std::min(colon + 1, list.size()));
    }
    return folders;
}

void addRead(Allowance& allowance, const std::optional<std::string>& path, std::string_view below = {})
{
    if (path) allowance.paths.push_back({*path + std::string(below), Access::Read});
}

// What every confined mode reads: the system's programs' libraries and data,
// its configuration, and facts about this process.
void addSystem(Allowance& allowance)
{
    // Libraries (libraries are loaded on demand, by the helper and by the
    // libraries it loads) and shared data: the zone database, locales, ICU,
    // Qt's and GLib's plugins, the sound-server clients' configuration.
    // Reading and mapping a library needs no execute right: that right only
    // lets a program be run, which the helper never does.
    for (const char* folder : {"/usr", "/lib", "/lib64", "/lib32"}) allowance.paths.push_back({folder, Access::Read});
    // A Flatpak application's own files and the libraries it bundles.
    allowance.paths.push_back({"/app", Access::Read});
    // Folders the loader was told to search.
    for (auto& folder : folderList("LD_LIBRARY_PATH")) allowance.paths.push_back({folder, Access::Read});
    // System configuration: the loader's cache, local time, user names,
    // the sound-server clients' defaults, /etc/xdg.
    allowance.paths.push_back({"/etc", Access::Read});
    // The machine id, by which the sound-server and bus clients know the
    // machine.
    allowance.paths.push_back({"/var/lib/dbus/machine-id", Access::Read});
    // This process's own entries (libraries read their memory map, status
    // and open descriptors; calendar mode its command line).
    allowance.paths.push_back({"/proc/self", Access::Read});
    // The processors online, which the C library and thread pools ask.
    allowance.paths.push_back({"/sys/devices/system/cpu", Access::Read});
    // Libraries open the null device for writing too; random numbers.
    allowance.paths.push_back({"/dev/null", Access::ReadWrite});
    allowance.paths.push_back({"/dev/urandom", Access::Read});
    allowance.paths.push_back({"/dev/random", Access::Read});
}

// The sound server's client: its socket in the runtime folder (and the
// server's pid file there, which the client looks at before it would start
// a server), its cookie and client configuration.
void addSoundServerClient(Allowance& allowance)
{
    addRead(allowance, absoluteVariable("XDG_RUNTIME_DIR"));
    addRead(allowance, configHome(), "/pulse");
    addRead(allowance, homeFolder(), "/.pulse");
    addRead(allowance, homeFolder(), "/.pulse-cookie");
    addRead(allowance, absoluteVariable("PULSE_COOKIE"));
    addRead(allowance, absoluteVariable("PULSE_CLIENTCONFIG"));
    const auto ports = tcpServerPorts(std::getenv("PULSE_SERVER") ? std::getenv("PULSE_SERVER") : "");
    allowance.networkSockets = !ports.empty();
    allowance.tcpPorts = ports;
}

// Where every calendar question looks: the calendar folder and the folders
// of Thunderbird's profiles (through the functions the sources find them
// with).
void addCalendarFolders(Allowance& allowance)
{
    addRead(allowance, vdir::storeFolder());
    if (const auto home = homeFolder()) {
        for (const auto& root : thunderbird::profileRoots(*home)) addRead(allowance, root.string());
    }
    // A bus at an abstract address is a socket outside the file system.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    allowance.abstractSockets = bus != nullptr && std::string_view(bus).find("abstract=") != std::string_view::npos;
}

// What the sources read besides their calendars.
void addCalendarSources(Allowance& allowance)
{
    // Profiles that profiles.ini names by an absolute path elsewhere.
    if (const auto home = homeFolder()) {
        for (const auto& profile : thunderbird::defaultProfiles(*home)) {
            addRead(allowance, profile.string());
            // Reading beside a running Thunderbird takes read marks in the
            // shared-memory index SQLite keeps beside each database: that
            // file alone is written, and only where it already exists (a
            // database nobody writes is read as it lies and needs none).
            for (const char* database : {"/calendar-data/local.sqlite-shm", "/calendar-data/cache.sqlite-shm"}) {
                const std::string index = profile.string() + database;
                if (std::filesystem::is_regular_file(index)) allowance.paths.push_back({index, Access::ReadWrite});
            }
        }
    }
    // The KDE calendar plugin, beside the helper.
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) addRead(allowance, self.parent_path().string());
    // KDE's client library: where the Akonadi server listens, the user's
    // identities and KDE's global settings, in the user's own configuration
    // folder, to which the source points the library also from inside a
    // sandbox (the server's sockets need no read right to be connected to).
    std::optional<std::string> kdeConfiguration;
    if (auto folder = calendar::configFolder()) kdeConfiguration = folder->string();
    for (const char* entry : {"/akonadi", "/emailidentities", "/kdeglobals", "/kdedefaults"}) {
        addRead(allowance, kdeConfiguration, entry);
    }
    addRead(allowance, dataHome(), "/akonadi");
    // GLib's settings database and the sockets of the runtime folder.
    addRead(allowance, absoluteVariable("XDG_RUNTIME_DIR"));
    // Shared data and configuration the desktop's libraries look up.
    for (auto& folder : folderList("XDG_DATA_DIRS")) allowance.paths.push_back({folder, Access::Read});
    for (auto& folder : folderList("XDG_CONFIG_DIRS")) allowance.paths.push_back({folder, Access::Read});
}

}  // namespace

Allowance allowanceFor(Confinement moment)
{
    Allowance allowance;
    switch (moment) {
    case Confinement::Capture:
        addSystem(allowance);
        addSoundServerClient(allowance);
        // Audio pools of a sound server that shares memory through POSIX
        // shared memory rather than memfd.
        allowance.paths.push_back({"/dev/shm", Access::Read});
        break;
    case Confinement::Watcher:
        allowance.landlock = false;
        addSoundServerClient(allowance);
        break;
    case Confinement::CalendarStatus:
    case Confinement::CalendarRequest:
        addSystem(allowance);
        addCalendarFolders(allowance);
        break;
    case Confinement::CalendarEvents:
        addSystem(allowance);
        addCalendarFolders(allowance);
        addCalendarSources(allowance);
        break;
    }
    return allowance;
}

}  // namespace platform::confinement
