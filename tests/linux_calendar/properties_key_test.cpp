// The key by which the calendar service's copies of one event share one
// reading of its properties: copies that differ only in their times must
// share it, and events whose records differ must never.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/linux/calendar/ical/calendar_parse.h"
#include "platform/linux/calendar/ical/event_properties.h"
#include "platform/linux/calendar/ical/libical.h"

namespace {

const std::string BASE_EVENT =
    "UID:series@example.com\r\n"
    "DTSTART:20260324T090000Z\r\nDTEND:20260324T100000Z\r\n"
    "SUMMARY:Planning\r\nLOCATION:Room 4\r\nURL:https://meet.example.com/a\r\nDESCRIPTION:Agenda\r\n"
    "ORGANIZER;CN=Ann:mailto:ann@example.com\r\n"
    "ATTENDEE;CN=Bob;PARTSTAT=ACCEPTED;CUTYPE=INDIVIDUAL:mailto:bob@example.com\r\n"
    "ATTENDEE;CN=Cid:mailto:cid@example.com\r\n";

struct Read {
    std::string key;
    std::string record;  // what the event's record shows
};

std::string participantText(const platform::EKParticipant& participant)
{
    return participant.name.value_or("-") + "/" + std::to_string(participant.participantStatus) + "/" +
           std::to_string(participant.participantType) + "/" + participant.URL.absoluteString + "/" +
           (participant.isCurrentUser ? "me" : "");
}

Read readEvent(const std::string& eventLines)
{
    const std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Talvenor Tests//Key//EN\r\nBEGIN:VEVENT\r\n" +
                             eventLines + "END:VEVENT\r\nEND:VCALENDAR\r\n";
    const auto components = platform::ical::parsedComponents(text);
    if (components.size() != 1) return {};
    icalcomponent* event =
        platform::libical::icalcomponent_get_first_component(components[0].get(), ICAL_VEVENT_COMPONENT);
    if (!event) return {};
    const platform::ical::CalendarContext context{std::make_shared<platform::EKCalendar>(),
                                                  {*platform::ical::ownerAddressForm("cid@example.com")}};
    const platform::EKEvent properties = platform::ical::eventProperties(event, context, "");
    std::string record = properties.calendarItemIdentifier + "|" + properties.title.value_or("-") + "|" +
                         properties.location.value_or("-") + "|" +
                         (properties.URL ? properties.URL->absoluteString : "-") + "|" +
                         properties.notes.value_or("-") + "|";
    if (properties.organizer) record += "O:" + participantText(*properties.organizer) + "|";
    for (const auto& attendee : properties.attendees.value_or(std::vector<platform::EKParticipant>{})) {
        record += "A:" + participantText(attendee) + "|";
    }
    return {platform::ical::propertiesKey(event), record};
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find(from);
    if (at == std::string::npos) return "missing: " + from;
    return text.replace(at, from.size(), to);
}

TEST(PropertiesKey, EqualExactlyWhenTheRecordsAre)
{
    const Read base = readEvent(BASE_EVENT);
    ASSERT_NE(base.record, "");
    const struct {
        std::string from;
        std::string to;
        bool sameRecord;
    } cases[] = {
        // What the service changes in each copy of a series.
        {"DTSTART:20260324T090000Z", "DTSTART:20260325T090000Z\r\nRECURRENCE-ID:20260325T090000Z", true},
        {"DTEND:20260324T100000Z", "DURATION:PT2H", true},
        {"SUMMARY:Planning\r\n", "SUMMARY:Planning\r\nSEQUENCE:3\r\nDTSTAMP:20260301T000000Z\r\n", true},
        // What a record shows.
        {"UID:series@example.com", "UID:other@example.com", false},
        {"SUMMARY:Planning", "SUMMARY:Planning moved", false},
        {"SUMMARY:Planning\r\n", "", false},
        {"SUMMARY:Planning", "SUMMARY:", false},
        {"LOCATION:Room 4\r\n", "", false},
        {"URL:https://meet.example.com/a", "URL:https://meet.example.com/b", false},
        {"DESCRIPTION:Agenda", "DESCRIPTION:Agenda ", false},
        {"ORGANIZER;CN=Ann", "ORGANIZER;CN=Anne", false},
        {"ORGANIZER;CN=Ann", "ORGANIZER;CN=Ann;PARTSTAT=ACCEPTED", false},
        {"ORGANIZER;CN=Ann:mailto:ann@example.com\r\n", "", false},
        {"CN=Bob;PARTSTAT=ACCEPTED", "CN=Bob;PARTSTAT=DECLINED", false},
        {"CN=Bob;PARTSTAT=ACCEPTED", "CN=Bob", false},
        {"CUTYPE=INDIVIDUAL", "CUTYPE=ROOM", false},
        {"ATTENDEE;CN=Cid:", "ATTENDEE:", false},
        {"mailto:cid@example.com", "mailto:dee@example.com", false},
        // The organizer's values as an attendee's: another response.
        {"ORGANIZER;CN=Ann:mailto:ann@example.com", "ATTENDEE;CN=Ann:mailto:ann@example.com", false},
    };
    for (const auto& each : cases) {
        const Read variant = readEvent(replaced(BASE_EVENT, each.from, each.to));
        ASSERT_NE(variant.record, "") << each.to;
        EXPECT_EQ(variant.record == base.record, each.sameRecord) << each.from << " -> " << each.to;
        EXPECT_EQ(variant.key == base.key, each.sameRecord) << each.from << " -> " << each.to;
    }
}

}  // namespace
