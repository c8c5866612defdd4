#pragma once
// Control of the simulated calendar store, for tests: the authorization
// status before and after a request for access, the events a query returns
// (with any property absent), and a log of what was called.

#include <optional>
#include <thread>
#include <vector>

#include "platform/calendar.h"

namespace platform::sim::calendar {

// Full access, no events, a request that leaves the status as it is, an
// empty log.
void reset();
void setAuthorizationStatus(platform::EKAuthorizationStatus status);
// The status a request for access settles on; the completion reports it as
// granted exactly when it is full access.
void setStatusAfterRequest(platform::EKAuthorizationStatus status);
// Every query returns these events in this order, whatever its window.
void setEvents(std::vector<platform::EKEvent> events);

struct Log {
    int statusReads = 0;
    int storesCreated = 0;
    int requests = 0;
    int queries = 0;
    std::optional<platform::EKPredicate> lastPredicate;
    std::optional<std::thread::id> completionThread;
};
Log log();

}  // namespace platform::sim::calendar
