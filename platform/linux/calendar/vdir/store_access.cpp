#include "platform/linux/calendar/vdir/store_access.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/linux/calendar/user_folders.h"
#include "platform/linux/calendar/vdir/store_folder.h"

namespace platform::vdir {
namespace {

platform::EKAuthorizationStatus folderAuthorization(const std::string& folder)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        return (errno == ENOENT || errno == ENOTDIR) ? platform::EKAuthorizationStatusNotDetermined
                                                     : platform::EKAuthorizationStatusDenied;
    }
    if (!S_ISDIR(info.st_mode)) return platform::EKAuthorizationStatusDenied;
    if (::access(folder.c_str(), R_OK | X_OK) != 0) return platform::EKAuthorizationStatusDenied;
    return platform::EKAuthorizationStatusFullAccess;
}

// Creates the folder and whatever is missing above it, private to the user.
bool makeFolders(const std::string& folder)
{
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) == 0) {
            ::chmod(part.c_str(), 0700);  // whatever the umask took away
        } else if (errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) return true;
    }
}

}  // namespace

platform::EKAuthorizationStatus storeAuthorization()
{
    auto folder = storeFolder();
    return folder ? folderAuthorization(*folder) : platform::EKAuthorizationStatusNotDetermined;
}

std::optional<std::string> grantAccess()
{
    auto folder = storeFolder();
    if (!folder) return "no home folder";
    if (storeAuthorization() == platform::EKAuthorizationStatusNotDetermined) {
        if (calendar::insideSandbox()) {
            // Folders made here would be the sandbox's, gone with it: only
            // the calendar folder itself, inside a data folder granted
            // from outside.
            const auto data = std::filesystem::path(*folder).parent_path();
            if (!calendar::outlivesSandbox(data)) return "the calendar folder cannot be reached from the sandbox";
            if (::mkdir(folder->c_str(), 0700) != 0 && errno != EEXIST) return "cannot create the calendar folder";
        } else if (!makeFolders(*folder)) {
            return "cannot create the calendar folder";
        }
    }
    if (storeAuthorization() != platform::EKAuthorizationStatusFullAccess) return "the calendar folder cannot be read";
    return std::nullopt;
}

}  // namespace platform::vdir
