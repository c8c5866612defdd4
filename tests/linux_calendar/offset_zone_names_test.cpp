// TZIDs that name a fixed offset, as KDE's calendar library (Qt 5.15's
// names of offset zones: "UTC-05", "UTC+05:30") and others write them, told
// apart from names that only look like one.

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "platform/linux/calendar/ical/offset_zone_names.h"

namespace {

using platform::ical::offsetOfZoneName;

TEST(OffsetZoneNames, ReadsTheOffsetsCalendarsWrite)
{
    const std::pair<std::string_view, long> cases[] = {
        {"UTC-05", -5 * 3600},  // KDE's calendar library's whole hours
        {"UTC+1", 3600},
        {"UTC-05:00", -5 * 3600},
        {"UTC+05:30", 5 * 3600 + 1800},
        {"\"UTC-05:00\"", -5 * 3600},  // a parameter's quotes kept
        {"GMT+01:00", 3600},
        {"utc+1:00", 3600},
        {"UTC+0530", 5 * 3600 + 1800},
        {"UTC-03:30:15", -(3 * 3600 + 1800 + 15)},
        {"UTC+13:45", 13 * 3600 + 45 * 60},
        {"UTC-00:00", 0},
        {"UTC", 0},
        {"GMT", 0},
    };
    for (const auto& [name, offset] : cases) EXPECT_EQ(offsetOfZoneName(name), std::optional<long>(offset)) << name;
}

TEST(OffsetZoneNames, RefusesWhatIsNoOffset)
{
    const std::string_view names[] = {
        "",
        "GMT+5",  // the zone database's, whose sign is reversed
        "GMT-05",
        "UTC+005",
        "UTC+24",
        "UTC+530",
        "UTC 05:00",
        "UTC+05:00 ",
        " UTC+05:00",
        "(UTC+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna",
        "UTC+05:60",
        "UTC+24:00",
        "UTC+05:30:60",
        "UTC+05:3015",
        "UTC+0530:15",
        "UTC+05:",
        "UTC+:30",
        "UTC+-5:00",
        "UTC+05:30:1",
        "\"UTC+05:00",
        "Etc/GMT+5",
        "EST",
        "UTCX",
    };
    for (std::string_view name : names) EXPECT_EQ(offsetOfZoneName(name), std::nullopt) << name;
}

}  // namespace
