// A plugin file from an earlier version of the interface, with the same
// function names: were it called, it would hand over an event of the
// fixture week, which the helper must never list.

#include <cstring>

#include "platform/linux/calendar/kde/plugin_interface.h"

// NOLINTBEGIN(readability-identifier-naming): the symbols the helper looks up
extern "C" __attribute__((visibility("default"))) int talvenor_kde_interface_version() { return 1; }

extern "C" __attribute__((visibility("default"))) void talvenor_kde_read_calendars(long,
                                                                                   const TalvenorKdeReceiver* receiver)
{
    const char* text =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:stale@example.org\r\nDTSTART:20260324T010000Z\r\n"
        "DURATION:PT1H\r\nSUMMARY:From a stale plugin\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    receiver->calendar(receiver->context, "Stale", "");
    receiver->item(receiver->context, text, std::strlen(text), "1");
}
// NOLINTEND(readability-identifier-naming)
