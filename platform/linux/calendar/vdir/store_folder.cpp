#include "platform/linux/calendar/vdir/store_folder.h"

#include "platform/linux/calendar/user_folders.h"

namespace platform::vdir {

std::optional<std::string> storeFolder()
{
    // A calendar answer looks the folder up once: the access check, a
    // request and the listing all mean the same folder.
    static const std::optional<std::string> folder = [] {
        const auto data = calendar::dataFolder();
        return data ? std::optional<std::string>(*data / "calendars") : std::nullopt;
    }();
    return folder;
}

}  // namespace platform::vdir
