#include <gtest/gtest.h>

#include "calendar/person.h"

namespace {

platform::EKParticipant participantWithURL(const std::string& url)
{
    platform::EKParticipant participant;
    participant.URL = platform::URL{url};
    return participant;
}

TEST(Email, ReadsMailtoAddresses)
{
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"mailto:ada@example.org", "ada@example.org"},
        {"mailto:ada%40example.org", "ada@example.org"},                    // percent-encoded at sign
        {"MAILTO:Ada.Lindqvist@EXAMPLE.ORG", "ada.lindqvist@example.org"},  // scheme and address in capitals
        {"MailTo:bo@example.org", "bo@example.org"},
        {"mailto:me@example.org?subject=Review", "me@example.org?subject=review"},  // query kept
        {"mailto:j%C3%96rg@example.org", "j\xC3\xB6rg@example.org"},  // decoded, then lowered beyond ASCII
        {"mailto:broken%zz@example.org", "broken%zz@example.org"},    // bad escape: used undecoded
        {"mailto:half%4", std::nullopt},                              // bad escape and no at sign
        {"mailto:%FF@example.org", "%ff@example.org"},                // decodes to invalid UTF-8
        {"mailto:nobody", std::nullopt},                              // no at sign
        {"mailto:", std::nullopt},
        {"https://people.example.org/~ada@home", std::nullopt},  // another scheme
        {"ada@example.org", std::nullopt},                       // no scheme
        {"", std::nullopt},
        {"mail to:ada@example.org", std::nullopt},  // not a scheme name
    };
    for (const auto& [url, expected] : cases) EXPECT_EQ(email(participantWithURL(url)), expected) << url;
}

TEST(StatusWord, NamesTheFourResponses)
{
    const std::pair<platform::EKParticipantStatus, const char*> cases[] = {
        {1, "pending"}, {2, "accepted"}, {3, "declined"}, {4, "tentative"}, {0, "unknown"},
        {5, "unknown"}, {6, "unknown"},  {7, "unknown"},  {-1, "unknown"},
    };
    for (const auto& [status, word] : cases) EXPECT_EQ(statusWord(status), word) << status;
}

TEST(Person, BuildsTheRecordWithItsFallbacks)
{
    platform::EKParticipant room = participantWithURL("mailto:room3@example.org");
    room.name = "Room 3";
    room.participantStatus = platform::EKParticipantStatusAccepted;
    room.participantType = platform::EKParticipantTypeRoom;
    EXPECT_EQ(person(room), Message::parse(R"({"name":"Room 3","status":"accepted","self":false,"person":false,
                                              "email":"room3@example.org"})"));

    platform::EKParticipant me = participantWithURL("urn:uuid:7e3c");
    me.isCurrentUser = true;
    me.participantType = platform::EKParticipantTypeUnknown;
    me.participantStatus = platform::EKParticipantStatusDelegated;
    EXPECT_EQ(person(me), Message::parse(R"({"name":"","status":"unknown","self":true,"person":true})"));
}

TEST(Person, OnlyPersonsAndUnknownKindsArePersons)
{
    const std::pair<platform::EKParticipantType, bool> cases[] = {
        {0, true}, {1, true}, {2, false}, {3, false}, {4, false}, {9, false},
    };
    for (const auto& [type, isPerson] : cases) {
        platform::EKParticipant participant;
        participant.participantType = type;
        EXPECT_EQ(person(participant)["person"], isPerson) << type;
    }
}

}  // namespace
