#include "calendar/conference.h"

#include <string>

#include "platform/util/text_case.h"

namespace {

std::string conferenceText(const platform::EKEvent& event)
{
    std::string text;
    auto add = [&](const std::string& part) {
        if (!text.empty()) text += ' ';
        text += platform::util::lowercased(part);
    };
    if (event.location) add(*event.location);
    if (event.URL) add(event.URL->absoluteString);
    if (event.notes) add(*event.notes);
    return text;
}

}  // namespace

bool conference(const platform::EKEvent& event)
{
    const std::string text = conferenceText(event);
    for (std::string_view host : CONFERENCE_HOSTS) {
        if (text.find(host) != std::string::npos) return true;
    }
    return false;
}
