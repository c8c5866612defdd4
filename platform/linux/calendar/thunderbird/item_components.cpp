#include "platform/linux/calendar/thunderbird/item_components.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/linux/calendar/ical/content_lines.h"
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
    const std::string_view name = std::string_view(unfolded).substr(0, end);
    if (std::none_of(names.begin(), names.end(),
                     [name](std::string_view one) { return ical::equalNoCase(name, one); })) {
        return std::nullopt;
    }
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

// A stored time as the value a file would hold: its text, whether it is a
// date, and the TZID it is read in.
struct TimeValue {
    std::string text;
    bool date = false;
    std::optional<std::string> zone;
};

TimeValue timeValue(const StoredTime& time, bool date)
{
    if (date || time.zone == "floating") {
        // The clock reading is stored as if it were UTC.
        return {digits(utcReading(time.microseconds), date), date, std::nullopt};
    }
    if (time.zone != "UTC" && time.zone != "utc") {
        // Named as a file without VTIMEZONEs would name it.
        if (auto frame = platform::ical::frameOfZoneName(time.zone, nullptr)) {
            const platform::Date instant =
                static_cast<platform::Date>(time.microseconds) / static_cast<platform::Date>(MICROSECONDS_PER_SECOND);
            // As a file's parameter would give it: without quotes and line
            // breaks.
            std::string tzid;
            for (char c : time.zone) {
                if (c != '"' && c != '\r' && c != '\n') tzid += c;
            }
            return {digits(frame->wallClock(instant), false), false, std::move(tzid)};
        }
    }
    return {digits(utcReading(time.microseconds), false) + "Z", false, std::nullopt};
}

// A property whose value the library reads from its text, as the parser
// does; like the parser, nothing is added when the text is no such value.
void addProperty(icalcomponent* event, icalproperty_kind kind, icalvalue_kind valueKind, const std::string& text,
                 const std::optional<std::string>& zone = std::nullopt, bool date = false)
{
    icalvalue* value = libical::icalvalue_new_from_string(date ? ICAL_DATE_VALUE : valueKind, text.c_str());
    if (!value) return;
    icalproperty* property = libical::icalproperty_new(kind);
    if (date) {
        libical::icalproperty_add_parameter(property,
                                            libical::icalparameter_new_from_value_string(ICAL_VALUE_PARAMETER, "DATE"));
    }
    if (zone) {
        libical::icalproperty_add_parameter(
            property, libical::icalparameter_new_from_value_string(ICAL_TZID_PARAMETER, zone->c_str()));
    }
    libical::icalproperty_set_value(property, value);
    libical::icalcomponent_add_property(event, property);
}

void addTime(icalcomponent* event, icalproperty_kind kind, const StoredTime& time, bool date)
{
    // A time outside the years a file can hold is no value: the property is
    // left out, as the parser leaves out one it cannot read.
    if (!platform::ical::inCalendarYears(static_cast<platform::Date>(time.microseconds) /
                                         static_cast<platform::Date>(MICROSECONDS_PER_SECOND))) {
        return;
    }
    const TimeValue value = timeValue(time, date);
    addProperty(event, kind, ICAL_DATETIME_VALUE, value.text, value.zone, value.date);
}

// Text the parser reads framed, so that blanks at its ends are kept.
std::string framed(const std::string& text) { return ical::TEXT_FRAME + text + ical::TEXT_FRAME; }

icalcomponent* eventOfColumns(const StoredItem& item, const StoredEvent& event)
{
    icalcomponent* built = libical::icalcomponent_new(ICAL_VEVENT_COMPONENT);
    addProperty(built, ICAL_UID_PROPERTY, ICAL_TEXT_VALUE, framed(oneLine(item.id)));
    if (event.title) addProperty(built, ICAL_SUMMARY_PROPERTY, ICAL_TEXT_VALUE, framed(escapedText(*event.title)));
    const bool allDay = (event.flags & FLAG_ALL_DAY) != 0;
    if (event.start) addTime(built, ICAL_DTSTART_PROPERTY, *event.start, allDay);
    if (event.end) addTime(built, ICAL_DTEND_PROPERTY, *event.end, allDay);
    if (event.recurrenceId) {
        addTime(built, ICAL_RECURRENCEID_PROPERTY, *event.recurrenceId,
                (event.flags & FLAG_RECURRENCE_ID_ALL_DAY) != 0);
    }
    if (event.stamp) addTime(built, ICAL_DTSTAMP_PROPERTY, StoredTime{*event.stamp, "UTC"}, false);
    if (event.lastModified) addTime(built, ICAL_LASTMODIFIED_PROPERTY, StoredTime{*event.lastModified, "UTC"}, false);
    return built;
}

// Whether a line of that name would open or close a component, as the
// parser reads names.
bool namesComponent(const std::string& name)
{
    const std::string line = name + ':';
    const std::string_view read = ical::propertyName(line);
    return ical::equalNoCase(read, "BEGIN") || ical::equalNoCase(read, "END");
}

// The content lines of the event's stored properties. A property named
// BEGIN or END would open or close a component of its own; it is left out.
void writeProperties(std::string& text, const StoredEvent& event)
{
    for (const StoredProperty& property : event.properties) {
        const std::string name = oneLine(property.name);
        if (name.empty() || name.find_first_of(";:") != std::string::npos || isOneOf(name, COLUMN_PROPERTIES) ||
            namesComponent(name)) {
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
}

// The properties Thunderbird stores plainly, as it writes them (an
// upper-case name, a text of one value, no parameters), are built like the
// columns' ones: the parser would read their lines no differently, and an
// event holding only these needs no parse for them.
struct PlainProperty {
    std::string_view name;
    icalproperty_kind kind;
};
constexpr PlainProperty PLAIN_PROPERTIES[] = {{"DESCRIPTION", ICAL_DESCRIPTION_PROPERTY},
                                              {"LOCATION", ICAL_LOCATION_PROPERTY}};

const PlainProperty* plainProperty(const StoredProperty& property)
{
    if (!property.parameters.empty()) return nullptr;
    for (const PlainProperty& plain : PLAIN_PROPERTIES) {
        if (property.name == plain.name) return &plain;
    }
    return nullptr;
}

bool onlyPlainProperties(const StoredEvent& event)
{
    return std::all_of(event.properties.begin(), event.properties.end(),
                       [](const StoredProperty& property) { return plainProperty(property) != nullptr; });
}

void addPlainProperties(icalcomponent* built, const StoredEvent& event)
{
    for (const StoredProperty& property : event.properties) {
        addProperty(built, plainProperty(property)->kind, ICAL_TEXT_VALUE, framed(escapedText(property.value)));
    }
}

// Likewise a rule line as Thunderbird writes it: "RRULE:" and the rule,
// without blanks (which the parser would trim).
constexpr std::string_view PLAIN_RULE = "RRULE:";

bool isPlainRule(const std::string& line)
{
    return line.starts_with(PLAIN_RULE) && line.find_first_of(" \t") == std::string::npos;
}

}  // namespace

ical::Component itemComponents(const StoredItem& item)
{
    if (!libical::available()) return nullptr;
    // A malformed value must never end the process from inside the library.
    static const bool errorsNotFatal = (libical::icalerror_set_errors_are_fatal(0), true);
    (void)errorsNotFatal;

    ical::Component calendar(libical::icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
    if (!calendar) return nullptr;
    std::vector<std::string> rules;
    for (const std::string& stored : item.recurrenceLines) {
        if (auto line = storedLine(stored, RULE_PROPERTIES)) rules.push_back(std::move(*line));
    }
    // Plain rules only when all are, so that rules keep their order.
    const bool plainRules = std::all_of(rules.begin(), rules.end(), isPlainRule);

    // Each event's properties in the order a file lists them: the columns',
    // the stored properties, participants, then (the series') rules. What is
    // not built directly is parsed as one calendar of as many events, and
    // each parsed event's properties join the built one's.
    std::vector<icalcomponent*> events;
    std::string stored = "BEGIN:VCALENDAR\n";
    bool anyStored = false;
    for (const StoredEvent& event : item.events) {
        icalcomponent* built = eventOfColumns(item, event);
        libical::icalcomponent_add_component(calendar.get(), built);
        events.push_back(built);
        const bool plainProperties = onlyPlainProperties(event);
        if (plainProperties) addPlainProperties(built, event);
        stored += "BEGIN:VEVENT\n";
        const std::size_t before = stored.size();
        if (!plainProperties) writeProperties(stored, event);
        for (const std::string& participant : event.participantLines) {
            if (auto line = storedLine(participant, PARTICIPANT_PROPERTIES)) stored += *line + "\n";
        }
        if (!event.recurrenceId && !plainRules) {
            for (const std::string& rule : rules) stored += rule + "\n";
        }
        anyStored = anyStored || stored.size() != before;
        stored += "END:VEVENT\n";
    }
    if (anyStored) {
        stored += "END:VCALENDAR\n";
        const std::vector<ical::Component> parsed = ical::parsedComponents(stored);
        if (parsed.size() != 1) return nullptr;
        std::size_t index = 0;
        for (icalcomponent* event =
                 libical::icalcomponent_get_first_component(parsed.front().get(), ICAL_VEVENT_COMPONENT);
             event && index < events.size();
             event = libical::icalcomponent_get_next_component(parsed.front().get(), ICAL_VEVENT_COMPONENT), ++index) {
            while (icalproperty* property = libical::icalcomponent_get_first_property(event, ICAL_ANY_PROPERTY)) {
                libical::icalcomponent_remove_property(event, property);
                libical::icalcomponent_add_property(events[index], property);
            }
        }
        if (index != events.size()) return nullptr;
    }
    if (plainRules) {
        for (std::size_t index = 0; index < events.size(); ++index) {
            if (item.events[index].recurrenceId) continue;
            for (const std::string& rule : rules) {
                addProperty(events[index], ICAL_RRULE_PROPERTY, ICAL_RECUR_VALUE, rule.substr(PLAIN_RULE.size()));
            }
        }
    }
    return calendar;
}

}  // namespace platform::thunderbird
