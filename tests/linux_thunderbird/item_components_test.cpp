// Stored Thunderbird rows read through the one occurrence engine: a zone
// named by its offset steps the rules on that offset's clocks, and a time
// outside the years 1 to 9999 is no value, as in a calendar file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "calendar/iso_time.h"
#include "platform/linux/calendar/ical/window_events.h"
#include "platform/linux/calendar/thunderbird/item_components.h"

namespace {

namespace thunderbird = platform::thunderbird;

constexpr double WEEK_START = 1774224000;  // 2026-03-23T00:00:00Z
constexpr double WEEK_END = WEEK_START + 7 * 86400;
constexpr std::int64_t MICROSECONDS = 1'000'000;

// "start end" of each occurrence of the item in the week.
std::vector<std::string> occurrencesOf(const thunderbird::StoredItem& item)
{
    std::vector<platform::ical::Component> components;
    components.push_back(thunderbird::itemComponents(item));
    EXPECT_TRUE(components.front());
    platform::ical::CalendarContext context{std::make_shared<platform::EKCalendar>(), {}};
    platform::selection::EarliestOccurrences earliest(100);
    platform::ical::addEventsInWindow(components, context, "", WEEK_START, WEEK_END, {}, earliest);
    std::vector<std::string> lines;
    for (const auto& event : earliest.events()) {
        lines.push_back(isoFormatter().stringFromDate(*event.startDate) + " " +
                        isoFormatter().stringFromDate(*event.endDate));
    }
    return lines;
}

class ItemComponents : public testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
    }
    void TearDown() override
    {
        ::unsetenv("TZ");
        ::tzset();
    }
};

// Monday 21:00 at UTC-05:00 is Tuesday 02:00 UTC: the rule's weekdays are
// the offset's, not UTC's nor the local zone's.
TEST_F(ItemComponents, ZoneNamedByItsOffset)
{
    thunderbird::StoredEvent series;
    series.start = thunderbird::StoredTime{1774317600 * MICROSECONDS, "UTC-05:00"};  // 2026-03-24T02:00:00Z
    series.end = thunderbird::StoredTime{1774321200 * MICROSECONDS, "UTC-05:00"};
    const thunderbird::StoredItem item{"offset", {series}, {"RRULE:FREQ=WEEKLY;BYDAY=MO,WE"}};
    EXPECT_EQ(occurrencesOf(item), (std::vector<std::string>{"2026-03-24T02:00:00Z 2026-03-24T03:00:00Z",
                                                             "2026-03-26T02:00:00Z 2026-03-26T03:00:00Z"}));
}

TEST_F(ItemComponents, TimeOutsideTheYearsIsNoValue)
{
    thunderbird::StoredEvent endless;
    endless.start = thunderbird::StoredTime{1774432800 * MICROSECONDS, "UTC"};  // 2026-03-25T10:00:00Z
    endless.end = thunderbird::StoredTime{900000000000 * MICROSECONDS, "UTC"};  // in the year 30489
    EXPECT_EQ(occurrencesOf({"endless", {endless}, {}}),
              (std::vector<std::string>{"2026-03-25T10:00:00Z 2026-03-25T10:00:00Z"}));
    thunderbird::StoredEvent early;
    early.start = thunderbird::StoredTime{-62135596801 * MICROSECONDS, "UTC"};  // in the year 0
    early.end = thunderbird::StoredTime{1774432800 * MICROSECONDS, "UTC"};
    EXPECT_EQ(occurrencesOf({"early", {early}, {}}), std::vector<std::string>{});
}

}  // namespace
