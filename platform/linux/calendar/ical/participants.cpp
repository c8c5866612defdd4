#include "platform/linux/calendar/ical/participants.h"

#include <algorithm>

#include "platform/linux/calendar/ical/calendar_parse.h"
#include "platform/linux/calendar/ical/event_properties.h"
#include "platform/linux/calendar/ical/libical.h"
#include "platform/mail_address.h"
#include "platform/util/utf8.h"

namespace platform::ical {
namespace {

platform::EKParticipantStatus responseStatus(icalproperty* property)
{
    icalparameter* parameter = libical::icalproperty_get_first_parameter(property, ICAL_PARTSTAT_PARAMETER);
    if (!parameter) {
        return libical::icalproperty_isa(property) == ICAL_ATTENDEE_PROPERTY ? platform::EKParticipantStatusPending
                                                                             : platform::EKParticipantStatusUnknown;
    }
    switch (libical::icalparameter_get_partstat(parameter)) {
    case ICAL_PARTSTAT_NEEDSACTION: return platform::EKParticipantStatusPending;
    case ICAL_PARTSTAT_ACCEPTED: return platform::EKParticipantStatusAccepted;
    case ICAL_PARTSTAT_DECLINED: return platform::EKParticipantStatusDeclined;
    case ICAL_PARTSTAT_TENTATIVE: return platform::EKParticipantStatusTentative;
    case ICAL_PARTSTAT_DELEGATED: return platform::EKParticipantStatusDelegated;
    case ICAL_PARTSTAT_COMPLETED: return platform::EKParticipantStatusCompleted;
    case ICAL_PARTSTAT_INPROCESS: return platform::EKParticipantStatusInProcess;
    default: return platform::EKParticipantStatusUnknown;
    }
}

platform::EKParticipantType participantType(icalproperty* property)
{
    icalparameter* parameter = libical::icalproperty_get_first_parameter(property, ICAL_CUTYPE_PARAMETER);
    if (!parameter) return platform::EKParticipantTypePerson;
    switch (libical::icalparameter_get_cutype(parameter)) {
    case ICAL_CUTYPE_INDIVIDUAL:
    case ICAL_CUTYPE_NONE: return platform::EKParticipantTypePerson;
    case ICAL_CUTYPE_ROOM: return platform::EKParticipantTypeRoom;
    case ICAL_CUTYPE_RESOURCE: return platform::EKParticipantTypeResource;
    case ICAL_CUTYPE_GROUP: return platform::EKParticipantTypeGroup;
    default: return platform::EKParticipantTypeUnknown;
    }
}

std::optional<std::string> displayName(icalproperty* property)
{
    icalparameter* parameter = libical::icalproperty_get_first_parameter(property, ICAL_CN_PARAMETER);
    const char* name = parameter ? libical::icalparameter_get_cn(parameter) : nullptr;
    if (!name) return std::nullopt;
    return platform::util::validText(textValue(name));
}

std::string address(icalproperty* property)
{
    const char* value = libical::icalproperty_isa(property) == ICAL_ORGANIZER_PROPERTY
                            ? libical::icalproperty_get_organizer(property)
                            : libical::icalproperty_get_attendee(property);
    return value ? platform::util::validText(value) : std::string();
}

}  // namespace

platform::EKParticipant participant(icalproperty* property, const std::vector<std::string>& ownerAddresses)
{
    platform::EKParticipant result;
    result.name = displayName(property);
    result.participantStatus = responseStatus(property);
    result.participantType = participantType(property);
    result.URL.absoluteString = address(property);
    const auto own = platform::addressOf(result.URL);
    result.isCurrentUser = own && std::find(ownerAddresses.begin(), ownerAddresses.end(), *own) != ownerAddresses.end();
    return result;
}

void appendParticipantKey(std::string& key, icalproperty* property)
{
    const char* value = libical::icalproperty_isa(property) == ICAL_ORGANIZER_PROPERTY
                            ? libical::icalproperty_get_organizer(property)
                            : libical::icalproperty_get_attendee(property);
    appendKeyPart(key, value ? value : "");
    icalparameter* name = libical::icalproperty_get_first_parameter(property, ICAL_CN_PARAMETER);
    const char* cn = name ? libical::icalparameter_get_cn(name) : nullptr;
    appendKeyPart(key, cn ? std::string("1") + cn : std::string("0"));
    icalparameter* status = libical::icalproperty_get_first_parameter(property, ICAL_PARTSTAT_PARAMETER);
    appendKeyPart(key, status ? std::to_string(libical::icalparameter_get_partstat(status)) : "-");
    icalparameter* type = libical::icalproperty_get_first_parameter(property, ICAL_CUTYPE_PARAMETER);
    appendKeyPart(key, type ? std::to_string(libical::icalparameter_get_cutype(type)) : "-");
}

}  // namespace platform::ical
