#pragma once
// Whether an event is a video conference: a known meeting-service host in
// its location, URL or notes.

#include <array>
#include <string_view>

#include "platform/calendar.h"

// The hosts under which the meeting services publish their links, tried in
// this order.
inline constexpr std::array<std::string_view, 12> CONFERENCE_HOSTS = {
    "zoom.us",   "meet.google.com",   "teams.microsoft.com", "teams.live.com",  "webex.com", "whereby.com",
    "around.co", "meet.corvanet.com", "corvanet.com/meet",   "gotomeeting.com", "chime.aws", "facetime.apple.com",
};

// Plain substring search of each host in the lower-cased location, URL and
// notes joined by spaces, so a host also matches inside a longer host name,
// a path or free text.
bool conference(const platform::EKEvent& event);
