#pragma once
// The events of one calendar file that touch a window.

#include <string>
#include <string_view>

#include "platform/calendar.h"
#include "platform/linux/calendar/calendar_folders.h"
#include "platform/linux/calendar/earliest_occurrences.h"

namespace platform::vdir {

// Offers every event and occurrence of the iCalendar text that touches
// [from, to) to the selection, as the file at position `file` of the store.
// Where one VEVENT revises another (same UID and RECURRENCE-ID), only the
// latest revision counts. Text the parser cannot read adds nothing; a
// file's rules share a bounded number of steps, so a costly file can lose
// only its own occurrences.
void readEventsInWindow(std::string_view text, const CalendarFolder& folder, const std::string& fallbackIdentifier,
                        platform::Date from, platform::Date to, std::size_t file, EarliestOccurrences& earliest);

}  // namespace platform::vdir
