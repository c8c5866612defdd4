// Access as the calendar sources give it (calendar_sources.h); a request
// runs on a thread of its own, as the completion handler expects.

#include <thread>

#include "platform/calendar.h"
#include "platform/linux/calendar/calendar_sources.h"

namespace platform {

EKAuthorizationStatus EKEventStore::authorizationStatusForEntityType(EKEntityType) { return calendar::accessStatus(); }

void EKEventStore::requestFullAccessToEventsWithCompletion(EKEventStoreRequestAccessCompletionHandler completion)
{
    std::thread([completion = std::move(completion)] {
        auto error = calendar::grantAccess();
        completion(!error, error);
    }).detach();
}

}  // namespace platform
