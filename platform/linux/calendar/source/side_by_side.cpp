#include "platform/linux/calendar/source/side_by_side.h"

#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/util/mutex.h"

namespace platform::source {
namespace {

// One query, shared by the asking thread and the sources' threads; freed by
// whichever lets go last, as the asking thread may leave a source behind.
struct Query {
    explicit Query(std::size_t sources) : answers(sources) {}

    util::Mutex mutex;
    util::ConditionVariable answered;
    std::size_t pending GUARDED_BY(mutex) = 0;
    // One a source, set by the source's thread when it has answered.
    std::vector<std::optional<selection::EarliestOccurrences>> answers GUARDED_BY(mutex);
};

void readOne(const std::shared_ptr<Query>& query, std::size_t index, const FoundSource& found, platform::Date from,
             platform::Date to, Clock::time_point deadline)
{
    selection::EarliestOccurrences earliest(EVENTS_LISTED_AT_MOST);
    found.source->addEventsInWindow(from, to, found.position, deadline - SOURCE_HANDOVER_TIME, earliest);
    util::MutexLock lock(query->mutex);
    query->answers[index] = std::move(earliest);
    --query->pending;
    query->answered.notifyAll();
}

}  // namespace

std::vector<platform::EKEvent> readSideBySide(const std::vector<FoundSource>& sources, platform::Date from,
                                              platform::Date to, Clock::time_point deadline)
{
    auto query = std::make_shared<Query>(sources.size());
    util::MutexLock lock(query->mutex);
    for (std::size_t index = 0; index < sources.size(); ++index) {
        try {
            std::thread([query, index, found = sources[index], from, to, deadline] {
                readOne(query, index, found, from, to, deadline);
            }).detach();
            ++query->pending;
        } catch (const std::system_error&) {
            // No thread to be had: the source adds nothing.
        }
    }
    while (query->pending > 0 && query->answered.waitUntil(lock, deadline)) {}

    // The selection ranks by place, and places start with the source's
    // position, so the order of joining does not matter.
    selection::EarliestOccurrences earliest(EVENTS_LISTED_AT_MOST);
    for (const auto& answer : query->answers) {
        if (answer) earliest.addAll(*answer);
    }
    return earliest.events();
}

}  // namespace platform::source
