#pragma once
// The record of one event in the events reply.

#include "platform/calendar.h"
#include "platform/util/message.h"

// "id", "title", "start", "end", "all_day", "calendar", "conference",
// "attendees" and, when the event has an organizer, "organizer". Absent
// texts become empty strings; absent attendees an empty array. The event
// must have a start and an end that ISO can write.
Message eventRecord(const platform::EKEvent& event);
