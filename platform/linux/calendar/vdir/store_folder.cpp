#include "platform/linux/calendar/vdir/store_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace platform::vdir {
namespace {

std::optional<std::string> homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return std::string(home);
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/') {
        return std::string(found->pw_dir);
    }
    return std::nullopt;
}

std::optional<std::string> resolvedStoreFolder()
{
    // A relative data home is to be ignored, as the base directory rules say.
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome && dataHome[0] == '/') {
        return std::string(dataHome) + "/calendars";
    }
    if (auto home = homeFolder()) return *home + "/.local/share/calendars";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> storeFolder()
{
    // A calendar answer looks the folder up once: the access check, a
    // request and the listing all mean the same folder.
    static const std::optional<std::string> folder = resolvedStoreFolder();
    return folder;
}

}  // namespace platform::vdir
