#pragma once
// The sources of one query read side by side, each on a thread of its own,
// under one deadline for the whole answer: the answer waits for the
// slowest source, never for the sum of them, and never past the deadline.

#include <cstddef>
#include <vector>

#include "platform/calendar.h"
#include "platform/linux/calendar/source/calendar_source.h"

namespace platform::source {

// A source a query reads, at its position in the store's order.
struct FoundSource {
    const CalendarSource* source;
    std::size_t position;
};

// How long before the answer's deadline a source is asked to be done, so
// that what it finished on time reaches the answer: a source stops reading
// then, and still has to hand over what it read.
inline constexpr std::chrono::milliseconds SOURCE_HANDOVER_TIME{500};

// The earliest occurrences of the found sources, as the store lists them:
// each source read on a thread of its own (started here, after the sources
// were found and prepared), until every source has answered or the deadline
// has passed. A source that has not answered by then adds nothing; its
// thread is left to end by itself, and touches nothing the answer holds.
// A source that cannot get a thread adds nothing either.
std::vector<platform::EKEvent> readSideBySide(const std::vector<FoundSource>& sources, platform::Date from,
                                              platform::Date to, Clock::time_point deadline);

}  // namespace platform::source
