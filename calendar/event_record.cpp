#include "calendar/event_record.h"

#include "calendar/conference.h"
#include "calendar/iso_time.h"
#include "calendar/person.h"

namespace {

Message attendeeRecords(const platform::EKEvent& event)
{
    Message records = Message::array();
    if (event.attendees) {
        for (const auto& attendee : *event.attendees) records.push_back(person(attendee));
    }
    return records;
}

std::string calendarTitle(const platform::EKEvent& event)
{
    if (!event.calendar || !event.calendar->title) return "";
    return *event.calendar->title;
}

}  // namespace

Message eventRecord(const platform::EKEvent& event)
{
    Message record = Message::object();
    record["id"] = event.calendarItemIdentifier;
    record["title"] = event.title.value_or("");
    record["start"] = isoFormatter().stringFromDate(event.startDate.value_or(0));
    record["end"] = isoFormatter().stringFromDate(event.endDate.value_or(0));
    record["all_day"] = event.isAllDay;
    record["calendar"] = calendarTitle(event);
    record["conference"] = conference(event);
    record["attendees"] = attendeeRecords(event);
    if (event.organizer) record["organizer"] = person(*event.organizer);
    return record;
}
