// A TZID read as the offset it names (the input, cut at its first NUL, is
// the name). Checks that an offset is less than a day either way, that the
// same offset written as "UTC+hh:mm:ss", and the name within quotes, read
// as that offset too (and a name that is none stays none when quoted), and
// that a calendar time with that TZID is read on that offset's clocks.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/linux/calendar/ical/offset_zone_names.h"
#include "platform/linux/calendar/ical/window_events.h"
#include "tests/fuzz/calendar_week.h"

namespace {

void check(bool condition)
{
    if (!condition) std::abort();
}

std::string canonicalName(long offset)
{
    const long size = offset < 0 ? -offset : offset;
    char text[32];
    std::snprintf(text, sizeof text, "UTC%c%02ld:%02ld:%02ld", offset < 0 ? '-' : '+', size / 3600, size / 60 % 60,
                  size % 60);
    return text;
}

// The start of an event at 12:00 on 2026-03-25 in the named zone.
double startIn(const std::string& tzid)
{
    const std::string text = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:z\r\nDTSTART;TZID=\"" + tzid +
                             "\":20260325T120000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    platform::ical::CalendarContext context{std::make_shared<platform::EKCalendar>(), {}};
    platform::selection::EarliestOccurrences earliest(1);
    platform::ical::addEventsInWindow(text, context, "", fuzz_test::WEEK_START, fuzz_test::WEEK_END, {}, earliest);
    const auto events = earliest.events();
    check(events.size() == 1);
    return *events.front().startDate;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_test::useBerlinClock();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string name = input.substr(0, input.find('\0'));
    const auto offset = platform::ical::offsetOfZoneName(name);
    const bool quoted = name.find('"') != std::string::npos;
    if (!quoted) check(platform::ical::offsetOfZoneName('"' + name + '"') == offset);
    if (!offset) return 0;
    check(*offset > -86400 && *offset < 86400);
    check(platform::ical::offsetOfZoneName(canonicalName(*offset)) == offset);
    // 2026-03-25T12:00:00Z is 1774440000.
    if (!quoted) check(startIn(name) == 1774440000.0 - static_cast<double>(*offset));
    return 0;
}
