#include "calendar/person.h"

#include "platform/mail_address.h"

std::string statusWord(platform::EKParticipantStatus status)
{
    switch (status) {
    case platform::EKParticipantStatusPending: return "pending";
    case platform::EKParticipantStatusAccepted: return "accepted";
    case platform::EKParticipantStatusDeclined: return "declined";
    case platform::EKParticipantStatusTentative: return "tentative";
    default: return "unknown";
    }
}

std::optional<std::string> email(const platform::EKParticipant& participant)
{
    return platform::addressOf(participant.URL);
}

Message person(const platform::EKParticipant& participant)
{
    Message record = Message::object();
    record["name"] = participant.name.value_or("");
    record["status"] = statusWord(participant.participantStatus);
    record["self"] = participant.isCurrentUser;
    record["person"] = participant.participantType == platform::EKParticipantTypePerson ||
                       participant.participantType == platform::EKParticipantTypeUnknown;
    if (auto address = email(participant)) record["email"] = *address;
    return record;
}
