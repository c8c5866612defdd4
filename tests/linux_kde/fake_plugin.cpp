// A stand-in for the KDE calendar plugin, for what Akonadi itself cannot be
// made to hand over on demand: an item whose text does not parse, an item
// holding an event without a UID, an occurrence moved into an item of its
// own, beside ordinary items, in two calendars; an item above the size
// limit that moves an occurrence of a series; and a calendar cut short
// (its end never comes) holding a series, its moved occurrence and a
// single event.

#include <cstring>
#include <string>

#include "platform/linux/calendar/kde/plugin_interface.h"

namespace {

void item(const TalvenorKdeReceiver* receiver, const char* text, const char* identifier)
{
    receiver->item(receiver->context, text, std::strlen(text), identifier);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int talvenor_kde_interface_version()
{
    return TALVENOR_KDE_INTERFACE_VERSION;
}

extern "C" __attribute__((visibility("default"))) void talvenor_kde_read_calendars(long,
                                                                                   const TalvenorKdeReceiver* receiver)
{
    receiver->userAddress(receiver->context, "me@example.org");
    receiver->calendar(receiver->context, "Handed over", "");
    item(receiver, "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:garbage", "1");
    item(receiver,
         "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nDTSTART:20260324T010000Z\r\nDURATION:PT1H\r\n"
         "SUMMARY:Without a UID\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
         "2");
    item(receiver, "\x01\x02 not a calendar at all", "3");
    item(receiver,
         "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:daily@example.org\r\nDTSTART:20260323T020000Z\r\n"
         "DURATION:PT30M\r\nRRULE:FREQ=DAILY;COUNT=3\r\nSUMMARY:Daily\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
         "4");
    item(receiver,
         "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:daily@example.org\r\n"
         "RECURRENCE-ID:20260324T020000Z\r\nDTSTART:20260324T050000Z\r\nDURATION:PT30M\r\nSUMMARY:Daily, moved\r\n"
         "ORGANIZER;CN=Me:mailto:me@example.org\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
         "5");
    item(receiver,
         "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:big@example.org\r\nDTSTART:20260323T040000Z\r\n"
         "DURATION:PT30M\r\nRRULE:FREQ=DAILY;COUNT=2\r\nSUMMARY:Big series\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
         "7");
    const std::string oversized =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:big@example.org\r\nRECURRENCE-ID:20260324T040000Z\r\n"
        "DTSTART:20260324T060000Z\r\nDURATION:PT30M\r\nSUMMARY:Big series, moved\r\nDESCRIPTION:" +
        std::string(8 * 1024 * 1024, 'x') + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    receiver->item(receiver->context, oversized.c_str(), oversized.size(), "8");
    receiver->calendarEnd(receiver->context);
    receiver->calendar(receiver->context, "Shared", "shared-owner@example.org");
    item(receiver,
         "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:shared@example.org\r\nDTSTART:20260326T000000Z\r\n"
         "DURATION:PT1H\r\nSUMMARY:Shared\r\nATTENDEE;CN=Owner:mailto:shared-owner@example.org\r\n"
         "ATTENDEE;CN=Me:mailto:me@example.org\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
         "6");
    receiver->calendarEnd(receiver->context);
    receiver->calendar(receiver->context, "Cut short", "");
    item(receiver,
         "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:cut@example.org\r\nDTSTART:20260323T030000Z\r\n"
         "DURATION:PT30M\r\nRRULE:FREQ=DAILY;COUNT=3\r\nSUMMARY:Cut series\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
         "9");
    item(receiver,
         "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:single-cut@example.org\r\n"
         "DTSTART:20260327T000000Z\r\nDURATION:PT1H\r\nSUMMARY:Single, cut short\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
         "10");
}
