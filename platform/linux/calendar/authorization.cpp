// Access is full when any source can be read; otherwise the vdir store's
// folder decides, and a request creates that folder.

#include <thread>

#include "platform/calendar.h"
#include "platform/linux/calendar/calendar_sources.h"
#include "platform/linux/calendar/vdir/store_access.h"

namespace platform {

// The store folder is asked first: it costs one look at a folder, and its
// answer stands when no source is readable.
EKAuthorizationStatus EKEventStore::authorizationStatusForEntityType(EKEntityType)
{
    const EKAuthorizationStatus store = vdir::storeAuthorization();
    if (store == EKAuthorizationStatusFullAccess) return store;
    for (const source::CalendarSource* source : calendar::calendarSources()) {
        if (source->readable()) return EKAuthorizationStatusFullAccess;
    }
    return store;
}

void EKEventStore::requestFullAccessToEventsWithCompletion(EKEventStoreRequestAccessCompletionHandler completion)
{
    std::thread([completion = std::move(completion)] {
        auto error = vdir::grantAccess();
        completion(!error, error);
    }).detach();
}

}  // namespace platform
