#pragma once
// The sources the event store joins, in the store's order.

#include <span>

#include "platform/linux/calendar/source/calendar_source.h"

namespace platform::calendar {

// The desktop's calendar service first, then KDE's Akonadi, then the vdir
// store. A new source is a folder of its own and a line here.
std::span<const source::CalendarSource* const> calendarSources();

}  // namespace platform::calendar
