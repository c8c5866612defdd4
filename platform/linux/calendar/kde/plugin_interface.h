#pragma once
// What the KDE calendar plugin and the helper agree on: plain C, so that no
// Qt or KDE type (and no C++ library type) crosses between them. The plugin
// reads Akonadi through KDE's own client library and hands back texts; the
// helper expands them with its own engine, as it does for every source.

#include <stddef.h>

// A C interface, named as C names its functions.
// NOLINTBEGIN
extern "C" {

// The version of this interface: a plugin of another version (another
// build's, with another receiver layout) is never called to read.
#define TALVENOR_KDE_INTERFACE_VERSION 2

// The helper's side of one reading; every text is UTF-8, ends with a zero
// byte and lives only for the call.
struct TalvenorKdeReceiver {
    void* context;
    // An address by which the user's KDE identities know them.
    void (*userAddress)(void* context, const char* address);
    // The next calendar in store order; the items that follow are its. The
    // owner is the calendar's own address, or empty when it has none.
    void (*calendar)(void* context, const char* title, const char* owner);
    // One item's iCalendar text, and what identifies an event without a UID.
    void (*item)(void* context, const char* text, size_t size, const char* fallbackIdentifier);
    // Every item of the current calendar has been handed over. A calendar
    // the reading left before this (the time was up, a fetch failed) may
    // lack any of its items.
    void (*calendarEnd)(void* context);
};

// TALVENOR_KDE_INTERFACE_VERSION as the plugin was built; asked before
// anything else.
int talvenor_kde_interface_version(void);

// Reads the calendars of the Akonadi server running for this user on the
// session bus of DBUS_SESSION_BUS_ADDRESS, never starting one, for at most
// timeLimitMilliseconds, handing each calendar and item to the receiver as
// it comes; returns with what came by then. Writes nothing to the standard
// streams and changes no environment variable: the caller sets KDE_DEBUG
// (so that KDE's crash handler leaves the process's signals alone) before
// any thread of its own starts. Call it from one thread, the process's
// only caller of Qt.
void talvenor_kde_read_calendars(long timeLimitMilliseconds, const TalvenorKdeReceiver* receiver);
}
// NOLINTEND
