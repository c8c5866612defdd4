#include "platform/linux/calendar/ical/event_properties.h"

#include "platform/linux/calendar/ical/calendar_parse.h"
#include "platform/linux/calendar/ical/libical.h"
#include "platform/linux/calendar/ical/participants.h"
#include "platform/util/utf8.h"

namespace platform::ical {
namespace {

// The text of the first property of the kind as the parser holds it, when
// there is one.
const char* rawText(icalcomponent* event, icalproperty_kind kind)
{
    icalproperty* property = libical::icalcomponent_get_first_property(event, kind);
    if (!property) return nullptr;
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
    return value ? content : nullptr;
}

// The text of the first property of the kind, when there is one.
std::optional<std::string> text(icalcomponent* event, icalproperty_kind kind)
{
    const char* content = rawText(event, kind);
    if (!content) return std::nullopt;
    return platform::util::validText(textValue(content));
}

constexpr icalproperty_kind TEXT_KINDS[] = {ICAL_UID_PROPERTY, ICAL_SUMMARY_PROPERTY, ICAL_LOCATION_PROPERTY,
                                            ICAL_URL_PROPERTY, ICAL_DESCRIPTION_PROPERTY};

}  // namespace

platform::EKEvent eventProperties(icalcomponent* event, const CalendarContext& context,
                                  const std::string& fallbackIdentifier)
{
    platform::EKEvent result;
    auto uid = text(event, ICAL_UID_PROPERTY);
    result.calendarItemIdentifier = uid && !uid->empty() ? *uid : platform::util::validText(fallbackIdentifier);
    result.title = text(event, ICAL_SUMMARY_PROPERTY);
    result.calendar = context.calendar;
    result.location = text(event, ICAL_LOCATION_PROPERTY);
    if (auto url = text(event, ICAL_URL_PROPERTY)) result.URL = platform::URL{*url};
    result.notes = text(event, ICAL_DESCRIPTION_PROPERTY);

    std::vector<platform::EKParticipant> attendees;
    for (icalproperty* property = libical::icalcomponent_get_first_property(event, ICAL_ATTENDEE_PROPERTY); property;
         property = libical::icalcomponent_get_next_property(event, ICAL_ATTENDEE_PROPERTY)) {
        attendees.push_back(participant(property, context.ownerAddresses));
    }
    if (!attendees.empty()) result.attendees = std::move(attendees);
    if (icalproperty* organizer = libical::icalcomponent_get_first_property(event, ICAL_ORGANIZER_PROPERTY)) {
        result.organizer = participant(organizer, context.ownerAddresses);
    }
    return result;
}

std::string propertiesKey(icalcomponent* event)
{
    std::string key;
    for (icalproperty_kind kind : TEXT_KINDS) {
        const char* content = rawText(event, kind);
        appendKeyPart(key, content ? std::string_view("1") : std::string_view("0"));
        if (content) appendKeyPart(key, content);
    }
    for (icalproperty* property = libical::icalcomponent_get_first_property(event, ICAL_ATTENDEE_PROPERTY); property;
         property = libical::icalcomponent_get_next_property(event, ICAL_ATTENDEE_PROPERTY)) {
        appendKeyPart(key, "A");
        appendParticipantKey(key, property);
    }
    if (icalproperty* organizer = libical::icalcomponent_get_first_property(event, ICAL_ORGANIZER_PROPERTY)) {
        appendKeyPart(key, "O");
        appendParticipantKey(key, organizer);
    }
    return key;
}

void appendKeyPart(std::string& key, std::string_view part)
{
    key += std::to_string(part.size());
    key += ':';
    key += part;
}

}  // namespace platform::ical
