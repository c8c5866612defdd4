#pragma once
// The events question: the 50 earliest-starting events of a window.

#include <cstddef>

#include "platform/calendar.h"
#include "platform/util/message.h"

inline constexpr std::size_t MAXIMUM_LISTED_EVENTS = platform::EVENTS_LISTED_AT_MOST;

// The reply for a valid window: an error naming the access word unless
// access is full, else the records of the earliest-starting events, earliest
// first, events with equal starts in the store's order.
Message eventListing(platform::Date from, platform::Date to);

// Replies with eventListing and ends the process.
[[noreturn]] void events(platform::Date from, platform::Date to);
