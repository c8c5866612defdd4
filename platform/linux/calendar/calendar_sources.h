#pragma once
// The sources the event store joins, in the store's order; access to them;
// and the one deadline of a calendar answer.

#include <optional>
#include <string>
#include <vector>

#include "platform/calendar.h"
#include "platform/linux/calendar/source/calendar_source.h"
#include "platform/linux/calendar/source/side_by_side.h"

namespace platform::calendar {

// The sources a query reads, each prepared for its reading (see
// CalendarSource::prepareRead): on the main thread, before any thread of a
// source starts. The desktop's calendar service first, then KDE's Akonadi,
// then Thunderbird's profiles, then the vdir store. A new source is a
// folder of its own and a line in calendar_sources.cpp.
std::vector<source::FoundSource> findSources();

// Full when any source can be read; otherwise the vdir store's folder
// decides (none: not determined; one the user keeps the helper out of:
// denied).
platform::EKAuthorizationStatus accessStatus();

// Creates the vdir store's folder when it is missing, the one source the
// helper makes; nothing when the calendars can then be read, else why not.
std::optional<std::string> grantAccess();

// The longest a calendar answer waits, counted from the helper's start:
// whatever hangs, the answer is written by then.
inline constexpr std::chrono::seconds ANSWER_TIME_LIMIT{10};

// The helper's start plus ANSWER_TIME_LIMIT.
source::Clock::time_point answerDeadline();

}  // namespace platform::calendar
