#pragma once
// The sources the event store joins, in the store's order, and the one
// deadline of a calendar answer.

#include <span>
#include <vector>

#include "platform/linux/calendar/source/calendar_source.h"
#include "platform/linux/calendar/source/side_by_side.h"

namespace platform::calendar {

// The desktop's calendar service first, then KDE's Akonadi, then
// Thunderbird's profiles, then the vdir store. A new source is a folder of
// its own and a line here. Never destroyed: a source's thread may still
// read as the process exits.
std::span<const source::CalendarSource* const> calendarSources();

// The sources a query reads, each prepared for its reading (see
// CalendarSource::prepareRead): on the main thread, before any thread of a
// source starts.
std::vector<source::FoundSource> findSources();

// The longest a calendar answer waits, counted from the helper's start:
// whatever hangs, the answer is written by then.
inline constexpr std::chrono::seconds ANSWER_TIME_LIMIT{10};

// The helper's start plus ANSWER_TIME_LIMIT.
source::Clock::time_point answerDeadline();

}  // namespace platform::calendar
