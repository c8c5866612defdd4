#include <thread>

#include "platform/calendar.h"
#include "platform/sim/calendar/sim_calendar.h"
#include "platform/util/mutex.h"

namespace {

struct SimCalendar {
    platform::util::Mutex mutex;
    platform::EKAuthorizationStatus status GUARDED_BY(mutex) = platform::EKAuthorizationStatusFullAccess;
    std::optional<platform::EKAuthorizationStatus> statusAfterRequest GUARDED_BY(mutex);
    std::vector<platform::EKEvent> events GUARDED_BY(mutex);
    platform::sim::calendar::Log log GUARDED_BY(mutex);
};

SimCalendar& simCalendar()
{
    // Never destroyed: a completion thread may still run during exit.
    static auto* calendar = new SimCalendar;
    return *calendar;
}

}  // namespace

namespace platform::sim::calendar {

void reset()
{
    auto& sim = simCalendar();
    platform::util::MutexLock lock(sim.mutex);
    sim.status = platform::EKAuthorizationStatusFullAccess;
    sim.statusAfterRequest.reset();
    sim.events.clear();
    sim.log = {};
}

void setAuthorizationStatus(platform::EKAuthorizationStatus status)
{
    auto& sim = simCalendar();
    platform::util::MutexLock lock(sim.mutex);
    sim.status = status;
}

void setStatusAfterRequest(platform::EKAuthorizationStatus status)
{
    auto& sim = simCalendar();
    platform::util::MutexLock lock(sim.mutex);
    sim.statusAfterRequest = status;
}

void setEvents(std::vector<platform::EKEvent> events)
{
    auto& sim = simCalendar();
    platform::util::MutexLock lock(sim.mutex);
    sim.events = std::move(events);
}

Log log()
{
    auto& sim = simCalendar();
    platform::util::MutexLock lock(sim.mutex);
    return sim.log;
}

}  // namespace platform::sim::calendar

namespace platform {

EKAuthorizationStatus EKEventStore::authorizationStatusForEntityType(EKEntityType)
{
    auto& sim = simCalendar();
    platform::util::MutexLock lock(sim.mutex);
    ++sim.log.statusReads;
    return sim.status;
}

EKEventStore::EKEventStore()
{
    auto& sim = simCalendar();
    platform::util::MutexLock lock(sim.mutex);
    ++sim.log.storesCreated;
}

void EKEventStore::requestFullAccessToEventsWithCompletion(EKEventStoreRequestAccessCompletionHandler completion)
{
    std::thread([completion = std::move(completion)] {
        bool granted = false;
        {
            auto& sim = simCalendar();
            platform::util::MutexLock lock(sim.mutex);
            ++sim.log.requests;
            if (sim.statusAfterRequest) sim.status = *sim.statusAfterRequest;
            granted = sim.status == EKAuthorizationStatusFullAccess;
            sim.log.completionThread = std::this_thread::get_id();
        }
        completion(granted, granted ? std::nullopt : std::optional<std::string>("access not granted"));
    }).detach();
}

EKPredicate EKEventStore::predicateForEventsWithStartDate(Date startDate, Date endDate) const
{
    return {startDate, endDate};
}

std::vector<EKEvent> EKEventStore::eventsMatchingPredicate(const EKPredicate& predicate)
{
    auto& sim = simCalendar();
    platform::util::MutexLock lock(sim.mutex);
    ++sim.log.queries;
    sim.log.lastPredicate = predicate;
    return sim.events;
}

}  // namespace platform
