// Windows zone names are read through CLDR's table, and only forms that name
// one zone beyond doubt are read at all.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/calendar/ical/windows_zone_names.h"

namespace {

struct Case {
    const char* tzid;
    const char* zone;  // null: no zone
};

class WindowsZoneNames : public testing::TestWithParam<Case> {};

TEST_P(WindowsZoneNames, AreMappedOnlyWhenUnambiguous)
{
    const Case& c = GetParam();
    const auto names = platform::ical::windowsZoneNames(c.tzid);
    if (!c.zone) {
        EXPECT_TRUE(names.empty()) << c.tzid << " gave " << names.front();
        return;
    }
    ASSERT_FALSE(names.empty()) << c.tzid;
    EXPECT_EQ(names.front(), c.zone);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsZoneNames,
    testing::Values(
        Case{"W. Europe Standard Time", "Europe/Berlin"}, Case{"Pacific Standard Time", "America/Los_Angeles"},
        Case{"Tokyo Standard Time", "Asia/Tokyo"}, Case{"India Standard Time", "Asia/Calcutta"}, Case{"UTC", "Etc/UTC"},
        Case{"W. Europe Standard Time 1", "Europe/Berlin"}, Case{"Eastern Standard Time 2", "America/New_York"},
        Case{"(UTC+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna", "Europe/Berlin"},
        Case{"(GMT+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna", "Europe/Berlin"},
        Case{"(UTC-05:00) Eastern Time (US & Canada)", "America/New_York"},
        Case{"(UTC+05:30) Chennai, Kolkata, Mumbai, New Delhi", "Asia/Calcutta"},
        Case{"(UTC-03:30) Newfoundland", "America/St_Johns"}, Case{"(UTC) Coordinated Universal Time", "Etc/UTC"},
        // Near misses name no zone.
        Case{"w. europe standard time", nullptr}, Case{"W. Europe Standard Time1", nullptr},
        Case{"W. Europe Standard Time 1 1", nullptr}, Case{"(UTC+1:00) Amsterdam", nullptr},
        Case{"(UTC+01:00) Amsterdam", nullptr}, Case{"(UTC+01:00) ", nullptr},
        Case{"(GMT) Coordinated Universal Time-11", nullptr}, Case{"Europe/Berlin", nullptr}, Case{"", nullptr},
        Case{" 1", nullptr}));

TEST(WindowsZoneNamesOfRenamedZones, IncludeEveryNameCldrKnows)
{
    EXPECT_EQ(platform::ical::windowsZoneNames("India Standard Time"),
              (std::vector<std::string_view>{"Asia/Calcutta", "Asia/Kolkata"}));
}

}  // namespace
