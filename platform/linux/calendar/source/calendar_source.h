#pragma once
// One place the user's calendars live (the desktop's calendar service, a
// vdir folder, ...), as the event store joins them. The store asks every
// source in a fixed order (calendar_sources.h); a source's events stand in
// the store's order at its position there.

#include <cstddef>

#include "platform/calendar.h"
#include "platform/linux/calendar/source/earliest_occurrences.h"

namespace platform::source {

class CalendarSource {
public:
    virtual ~CalendarSource() = default;

    // Whether the source holds calendars the helper can read now, for an
    // access question: answered from what the system shows (a folder, a
    // name on the session bus), within a few milliseconds, without loading
    // a library or starting anything. May be asked from any thread; a
    // source may remember its answer for the rest of the process.
    virtual bool readable() const = 0;

    // Offers every occurrence touching [from, to) (it starts before `to`
    // and ends after `from`) of every calendar of the source to the
    // selection, each at a place whose source is `position`, in the
    // source's own order of calendars and occurrences. Its memory follows
    // the calendars' contents, never their number of occurrences: it reads
    // each series' properties once and shares them among the series'
    // occurrences, and keeps at most the selection's capacity of
    // occurrences for each calendar it reads at a time. Returns within a
    // bounded time whatever the calendars hold; a calendar it cannot read
    // adds nothing, and nothing is written to standard error or changed in
    // the calendars. Called on the asking thread, one query at a time.
    virtual void addEventsInWindow(platform::Date from, platform::Date to, std::size_t position,
                                   EarliestOccurrences& earliest) const = 0;
};

}  // namespace platform::source
