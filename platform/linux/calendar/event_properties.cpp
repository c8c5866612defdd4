#include "platform/linux/calendar/event_properties.h"

#include "platform/linux/calendar/calendar_parse.h"
#include "platform/linux/calendar/libical.h"
#include "platform/linux/calendar/participants.h"
#include "platform/util/utf8.h"

namespace platform::vdir {
namespace {

// The text of the first property of the kind, when there is one.
std::optional<std::string> text(icalcomponent* event, icalproperty_kind kind)
{
    icalproperty* property = libical::icalcomponent_get_first_property(event, kind);
    if (!property) return std::nullopt;
    icalvalue* value = libical::icalproperty_get_value(property);
    const char* content = nullptr;
    switch (kind) {
    case ICAL_SUMMARY_PROPERTY: content = libical::icalproperty_get_summary(property); break;
    case ICAL_LOCATION_PROPERTY: content = libical::icalproperty_get_location(property); break;
    case ICAL_DESCRIPTION_PROPERTY: content = libical::icalproperty_get_description(property); break;
    case ICAL_URL_PROPERTY: content = libical::icalproperty_get_url(property); break;
    case ICAL_UID_PROPERTY: content = libical::icalproperty_get_uid(property); break;
    default: break;
    }
    if (!value || !content) return std::nullopt;
    return platform::utf8::validText(textValue(content));
}

}  // namespace

platform::EKEvent eventProperties(icalcomponent* event, const CalendarFolder& folder,
                                  const std::string& fallbackIdentifier)
{
    platform::EKEvent result;
    auto uid = text(event, ICAL_UID_PROPERTY);
    result.calendarItemIdentifier = uid && !uid->empty() ? *uid : platform::utf8::validText(fallbackIdentifier);
    result.title = text(event, ICAL_SUMMARY_PROPERTY);
    result.calendar = folder.calendar;
    result.location = text(event, ICAL_LOCATION_PROPERTY);
    if (auto url = text(event, ICAL_URL_PROPERTY)) result.URL = platform::URL{*url};
    result.notes = text(event, ICAL_DESCRIPTION_PROPERTY);

    std::vector<platform::EKParticipant> attendees;
    for (icalproperty* property = libical::icalcomponent_get_first_property(event, ICAL_ATTENDEE_PROPERTY); property;
         property = libical::icalcomponent_get_next_property(event, ICAL_ATTENDEE_PROPERTY)) {
        attendees.push_back(participant(property, folder.ownerAddresses));
    }
    if (!attendees.empty()) result.attendees = std::move(attendees);
    if (icalproperty* organizer = libical::icalcomponent_get_first_property(event, ICAL_ORGANIZER_PROPERTY)) {
        result.organizer = participant(organizer, folder.ownerAddresses);
    }
    return result;
}

}  // namespace platform::vdir
