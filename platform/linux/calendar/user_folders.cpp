#include "platform/linux/calendar/user_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace platform::calendar {
namespace {

std::optional<std::filesystem::path> absoluteVariable(const char* name)
{
    // A relative path is to be ignored, as the base directory rules say.
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return std::nullopt;
    return std::filesystem::path(value);
}

// Inside a sandbox, the folders Flatpak gives the app of its own.
bool appPrivate(const std::filesystem::path& folder, const std::optional<std::filesystem::path>& home)
{
    if (!home) return false;
    const std::filesystem::path apps = (*home / ".var/app").lexically_normal();
    const std::filesystem::path normal = folder.lexically_normal();
    auto part = normal.begin();
    for (const auto& appsPart : apps) {
        if (part == normal.end() || *part != appsPart) return false;
        ++part;
    }
    return true;
}

}  // namespace

std::optional<std::filesystem::path> homeFolder()
{
    if (auto home = absoluteVariable("HOME")) return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/') {
        return std::filesystem::path(found->pw_dir);
    }
    return std::nullopt;
}

bool insideSandbox()
{
    static const bool inside = ::access("/.flatpak-info", F_OK) == 0;
    return inside;
}

namespace {

// A base directory of the user's: the session's variable, or inside a
// sandbox the host's as Flatpak passes it on, else the default under home.
std::optional<std::filesystem::path> userFolder(const char* variable, const char* hostVariable, const char* belowHome)
{
    const auto home = homeFolder();
    if (!insideSandbox()) {
        if (auto folder = absoluteVariable(variable)) return folder;
    } else {
        if (auto folder = absoluteVariable(hostVariable)) return folder;
        if (auto folder = absoluteVariable(variable); folder && !appPrivate(*folder, home)) return folder;
    }
    if (home) return *home / belowHome;
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> dataFolder()
{
    return userFolder("XDG_DATA_HOME", "HOST_XDG_DATA_HOME", ".local/share");
}

std::optional<std::filesystem::path> configFolder()
{
    return userFolder("XDG_CONFIG_HOME", "HOST_XDG_CONFIG_HOME", ".config");
}

bool outlivesSandbox(const std::filesystem::path& existingFolder)
{
    if (!insideSandbox()) return true;
    struct stat folder {};
    struct stat root {};
    if (::stat(existingFolder.c_str(), &folder) != 0 || ::stat("/", &root) != 0) return false;
    return folder.st_dev != root.st_dev;
}

}  // namespace platform::calendar
