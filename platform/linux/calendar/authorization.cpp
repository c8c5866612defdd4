// Authorization from the state of the store folder: missing means nobody has
// asked yet, unreadable means the user keeps the helper out, readable means
// full access. A request creates the missing folder.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "platform/calendar.h"
#include "platform/linux/calendar/store_folder.h"
#include "platform/linux/eds/calendars.h"

namespace platform {
namespace {

EKAuthorizationStatus folderAuthorization(const std::string& folder)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        return (errno == ENOENT || errno == ENOTDIR) ? EKAuthorizationStatusNotDetermined : EKAuthorizationStatusDenied;
    }
    if (!S_ISDIR(info.st_mode)) return EKAuthorizationStatusDenied;
    if (::access(folder.c_str(), R_OK | X_OK) != 0) return EKAuthorizationStatusDenied;
    return EKAuthorizationStatusFullAccess;
}

EKAuthorizationStatus currentAuthorization() { return vdir::storeAuthorization(); }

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

std::optional<std::string> grantAccess()
{
    auto folder = platform::vdir::storeFolder();
    if (!folder) return "no home folder";
    if (currentAuthorization() == EKAuthorizationStatusNotDetermined && !makeFolders(*folder)) {
        return "cannot create the calendar folder";
    }
    if (currentAuthorization() != EKAuthorizationStatusFullAccess) return "the calendar folder cannot be read";
    return std::nullopt;
}

}  // namespace

EKAuthorizationStatus vdir::storeAuthorization()
{
    auto folder = storeFolder();
    return folder ? folderAuthorization(*folder) : EKAuthorizationStatusNotDetermined;
}

// Full access when either source can be read: the vdir store, or the
// desktop's calendar service (asked only when the store alone says no).
EKAuthorizationStatus EKEventStore::authorizationStatusForEntityType(EKEntityType)
{
    const EKAuthorizationStatus store = currentAuthorization();
    if (store != EKAuthorizationStatusFullAccess && eds::reachable()) return EKAuthorizationStatusFullAccess;
    return store;
}

void EKEventStore::requestFullAccessToEventsWithCompletion(EKEventStoreRequestAccessCompletionHandler completion)
{
    std::thread([completion = std::move(completion)] {
        auto error = grantAccess();
        completion(!error, error);
    }).detach();
}

}  // namespace platform
