#include "calendar/person.h"

#include "calendar/percent_decoding.h"
#include "calendar/text_case.h"

namespace {

constexpr std::size_t MAILTO_PREFIX_LENGTH = 7;  // "mailto:"

}  // namespace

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
    const platform::URL& url = participant.URL;
    auto scheme = url.scheme();
    if (!scheme || lowercased(*scheme) != "mailto") return std::nullopt;
    const std::string rest = url.absoluteString.substr(MAILTO_PREFIX_LENGTH);
    const std::string address = removingPercentEncoding(rest).value_or(rest);
    if (address.find('@') == std::string::npos) return std::nullopt;
    return lowercased(address);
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
