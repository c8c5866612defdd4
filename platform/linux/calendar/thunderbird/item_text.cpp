#include "platform/linux/calendar/thunderbird/item_text.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <span>
#include <string_view>

#include "platform/linux/calendar/ical/libical.h"
#include "platform/linux/calendar/ical/time_frame.h"
#include "platform/linux/calendar/ical/zones.h"

namespace platform::thunderbird {
namespace {

constexpr std::int64_t MICROSECONDS_PER_SECOND = 1'000'000;

// Properties the rows' own columns give; a stored copy would contradict
// them (Thunderbird keeps DURATION beside the end it computed from it).
constexpr std::string_view COLUMN_PROPERTIES[] = {"UID",     "SUMMARY",       "DTSTART", "DTEND",        "DURATION",
                                                  "DTSTAMP", "LAST-MODIFIED", "CREATED", "RECURRENCE-ID"};
constexpr std::string_view TEXT_PROPERTIES[] = {"DESCRIPTION", "LOCATION", "COMMENT", "CONTACT", "RESOURCES"};

constexpr std::string_view PARTICIPANT_PROPERTIES[] = {"ATTENDEE", "ORGANIZER"};
constexpr std::string_view RULE_PROPERTIES[] = {"RRULE", "RDATE", "EXDATE", "EXRULE"};

bool isOneOf(std::string_view name, std::span<const std::string_view> names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A stored value may hold line breaks; outside a text value they would
// start a line of their own.
std::string oneLine(std::string_view value)
{
    std::string line;
    for (char c : value) line += (c == '\r' || c == '\n') ? ' ' : c;
    return line;
}

std::string escapedText(std::string_view value)
{
    std::string text;
    for (char c : value) {
        switch (c) {
        case '\\': text += "\\\\"; break;
        case ';': text += "\\;"; break;
        case ',': text += "\\,"; break;
        case '\n': text += "\\n"; break;
        case '\r': break;
        default: text += c;
        }
    }
    return text;
}

std::string parameterValue(std::string_view value)
{
    std::string text;
    for (char c : value) {
        if (c != '"' && c != '\r' && c != '\n') text += c;
    }
    if (text.find_first_of(":;,") != std::string::npos) return '"' + text + '"';
    return text;
}

// A stored content line, unfolded, when it is one line of one of the
// properties.
std::optional<std::string> storedLine(std::string_view line, std::span<const std::string_view> names)
{
    std::string unfolded;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\r') continue;
        if (line[i] == '\n') {
            if (i + 1 < line.size() && (line[i + 1] == ' ' || line[i + 1] == '\t')) {
                ++i;
                continue;
            }
            if (line.find_first_not_of("\r\n", i) != std::string_view::npos) return std::nullopt;
            break;
        }
        unfolded += line[i];
    }
    const auto end = unfolded.find_first_of(";:");
    if (end == std::string::npos) return std::nullopt;
    std::string name = unfolded.substr(0, end);
    for (char& c : name) c = static_cast<char>((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c);
    if (!isOneOf(name, names)) return std::nullopt;
    return unfolded;
}

// Written by hand: the C library's formatting costs more than the rest of a
// line. Fields outside their usual widths (a year past 9999, say) still go
// through it, written as before.
std::string digits(const icaltimetype& time, bool date)
{
    const int fields[] = {time.year, time.month, time.day, time.hour, time.minute, time.second};
    const bool usual = time.year >= 0 && time.year <= 9999 &&
                       std::all_of(fields + 1, fields + 6, [](int field) { return field >= 0 && field <= 99; });
    if (!usual) {
        char text[32];
        if (date) {
            std::snprintf(text, sizeof text, "%04d%02d%02d", time.year, time.month, time.day);
        } else {
            std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d", time.year, time.month, time.day, time.hour,
                          time.minute, time.second);
        }
        return text;
    }
    std::string text(date ? 8 : 15, 'T');
    const auto put = [&text](std::size_t at, int value, int width) {
        for (int place = width - 1; place >= 0; --place, value /= 10) {
            text[at + static_cast<std::size_t>(place)] = static_cast<char>('0' + value % 10);
        }
    };
    put(0, time.year, 4);
    put(4, time.month, 2);
    put(6, time.day, 2);
    if (!date) {
        put(9, time.hour, 2);
        put(11, time.minute, 2);
        put(13, time.second, 2);
    }
    return text;
}

icaltimetype utcReading(std::int64_t microseconds)
{
    return platform::ical::TimeFrame::utc().wallClock(static_cast<platform::Date>(microseconds) /
                                                      static_cast<platform::Date>(MICROSECONDS_PER_SECOND));
}

icaltimezone* zoneNamed(const std::string& tzid)
{
    if (icaltimezone* zone = platform::ical::systemZone(tzid)) return zone;
    return platform::ical::systemZoneOfWindowsName(tzid);
}

// NAME;params:value for a stored time.
std::string timeLine(std::string_view name, const StoredTime& time, bool date)
{
    std::string line(name);
    if (date || time.zone == "floating") {
        // The clock reading is stored as if it were UTC.
        const icaltimetype reading = utcReading(time.microseconds);
        return line + (date ? ";VALUE=DATE:" : ":") + digits(reading, date);
    }
    if (time.zone != "UTC" && time.zone != "utc") {
        if (icaltimezone* zone = zoneNamed(time.zone)) {
            const platform::Date instant =
                static_cast<platform::Date>(time.microseconds) / static_cast<platform::Date>(MICROSECONDS_PER_SECOND);
            return line + ";TZID=" + parameterValue(time.zone) + ":" +
                   digits(platform::ical::TimeFrame::zone(zone).wallClock(instant), false);
        }
    }
    return line + ":" + digits(utcReading(time.microseconds), false) + "Z";
}

void writeEvent(std::string& text, const StoredItem& item, const StoredEvent& event, bool series)
{
    text += "BEGIN:VEVENT\n";
    text += "UID:" + oneLine(item.id) + "\n";
    if (event.title) text += "SUMMARY:" + escapedText(*event.title) + "\n";
    const bool allDay = (event.flags & FLAG_ALL_DAY) != 0;
    if (event.start) text += timeLine("DTSTART", *event.start, allDay) + "\n";
    if (event.end) text += timeLine("DTEND", *event.end, allDay) + "\n";
    if (event.recurrenceId) {
        text += timeLine("RECURRENCE-ID", *event.recurrenceId, (event.flags & FLAG_RECURRENCE_ID_ALL_DAY) != 0) + "\n";
    }
    const auto stampLine = [&text](std::string_view name, const std::optional<std::int64_t>& microseconds) {
        if (microseconds) text += std::string(name) + ":" + digits(utcReading(*microseconds), false) + "Z\n";
    };
    stampLine("DTSTAMP", event.stamp);
    stampLine("LAST-MODIFIED", event.lastModified);
    for (const StoredProperty& property : event.properties) {
        const std::string name = oneLine(property.name);
        if (name.empty() || name.find_first_of(";:") != std::string::npos || isOneOf(name, COLUMN_PROPERTIES)) {
            continue;
        }
        text += name;
        for (const auto& [parameter, value] : property.parameters) {
            const std::string parameterName = oneLine(parameter);
            if (parameterName.empty() || parameterName.find_first_of(";:=\"") != std::string::npos) continue;
            text += ';';
            text += parameterName;
            text += '=';
            text += parameterValue(value);
        }
        text += ':';
        text += isOneOf(name, TEXT_PROPERTIES) ? escapedText(property.value) : oneLine(property.value);
        text += '\n';
    }
    for (const std::string& stored : event.participantLines) {
        if (auto line = storedLine(stored, PARTICIPANT_PROPERTIES)) text += *line + "\n";
    }
    if (series) {
        for (const std::string& stored : item.recurrenceLines) {
            if (auto line = storedLine(stored, RULE_PROPERTIES)) text += *line + "\n";
        }
    }
    text += "END:VEVENT\n";
}

}  // namespace

std::string itemText(const StoredItem& item)
{
    // No VERSION nor CREATED: the mapping reads neither, and each line costs
    // the parser more than writing it.
    std::string text = "BEGIN:VCALENDAR\n";
    for (const StoredEvent& event : item.events) writeEvent(text, item, event, !event.recurrenceId);
    return text + "END:VCALENDAR\n";
}

}  // namespace platform::thunderbird
