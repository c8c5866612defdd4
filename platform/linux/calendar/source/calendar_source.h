#pragma once
// One place the user's calendars live (the desktop's calendar service, a
// vdir folder, ...), as the event store joins them. The store finds the
// sources in a fixed order (calendar_sources.h), then reads them side by
// side, each on a thread of its own, under one deadline; a source's events
// stand in the store's order at its position there, whichever finishes
// first.

#include <chrono>
#include <cstddef>

#include "platform/calendar.h"
#include "platform/linux/calendar/selection/earliest_occurrences.h"

namespace platform::source {

using Clock = std::chrono::steady_clock;

class CalendarSource {
public:
    virtual ~CalendarSource() = default;

    // Whether the source holds calendars the helper can read now, for an
    // access question: answered from what the system shows (a folder, a
    // name on the session bus, a library file), within a few milliseconds,
    // without loading a library or starting anything. May be asked from any
    // thread; a source may remember its answer for the rest of the process.
    virtual bool readable() const = 0;

    // Whether a query should read the source, and everything its reading
    // needs that touches the whole process (the environment, where its
    // libraries log) done now: called on the main thread before any
    // source's thread starts, so nothing shared changes once they run.
    // Cheap: loads nothing a thread can load.
    virtual bool prepareRead() const { return readable(); }

    // Offers every occurrence touching [from, to) (it starts before `to`
    // and ends after `from`) of every calendar of the source to the
    // selection, each at a place whose source is `position`, in the
    // source's own order of calendars and occurrences. Its memory follows
    // the calendars' contents, never their number of occurrences: it reads
    // each series' properties once and shares them among the series'
    // occurrences, and keeps at most the selection's capacity of
    // occurrences for each calendar it reads at a time. Returns by the
    // deadline whatever the calendars hold, with what it finished by then:
    // never a series without an override it holds, nor an override without
    // its series. A calendar it cannot read adds nothing, and nothing is
    // written to standard error or changed in the calendars. Called on a
    // thread of its own, one query at a time, beside the other sources.
    virtual void addEventsInWindow(platform::Date from, platform::Date to, std::size_t position,
                                   Clock::time_point deadline, selection::EarliestOccurrences& earliest) const = 0;
};

}  // namespace platform::source
