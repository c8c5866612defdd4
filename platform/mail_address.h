#pragma once
// The e-mail address a participant's URL names, in the one form used both
// for the address a participant record shows and for telling whether the
// participant is the current user. Beside the calendar seam, whose URL it
// reads.

#include <optional>
#include <string>

#include "platform/calendar.h"

namespace platform {

// For a mailto URL (scheme in any case): the text after its first 7
// characters, percent-decoded (left as it is when it cannot be), lower-cased;
// nothing when that holds no at sign or the URL is no mailto URL.
std::optional<std::string> addressOf(const URL& url);

}  // namespace platform
