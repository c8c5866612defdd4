#pragma once
// The events question: the platform::EVENTS_LISTED_AT_MOST earliest-starting
// events of a window.

#include "platform/calendar.h"
#include "platform/util/message.h"

// The reply for a valid window: an error naming the access word unless
// access is full, else the records of the earliest-starting events, earliest
// first, events with equal starts in the store's order.
Message eventListing(platform::Date from, platform::Date to);

// Replies with eventListing and ends the process.
[[noreturn]] void events(platform::Date from, platform::Date to);
