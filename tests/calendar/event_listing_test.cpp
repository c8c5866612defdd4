#include <gtest/gtest.h>

#include <cmath>

#include "calendar/events.h"
#include "platform/sim/calendar/sim_calendar.h"

namespace {

class EventListing : public testing::Test {
protected:
    void SetUp() override { platform::sim::calendar::reset(); }

    static platform::EKEvent eventAt(const std::string& id, platform::Date start)
    {
        platform::EKEvent event;
        event.calendarItemIdentifier = id;
        event.startDate = start;
        event.endDate = start + 1800;
        return event;
    }
};

TEST_F(EventListing, AccessOtherThanFullIsAnErrorWithoutAStore)
{
    const std::pair<platform::EKAuthorizationStatus, const char*> cases[] = {
        {0, "not_determined"}, {1, "restricted"}, {2, "denied"}, {4, "write_only"}, {5, "unknown"}, {-1, "unknown"},
    };
    for (const auto& [status, word] : cases) {
        platform::sim::calendar::reset();
        platform::sim::calendar::setAuthorizationStatus(status);
        platform::sim::calendar::setEvents({eventAt("a", 100)});
        EXPECT_EQ(eventListing(0, 600), Message::parse(std::string(R"({"type":"events","error":")") + word + "\"}"));
        EXPECT_EQ(platform::sim::calendar::log().storesCreated, 0) << word;
        EXPECT_EQ(platform::sim::calendar::log().queries, 0) << word;
    }
}

TEST_F(EventListing, AsksTheStoreForTheWindowInAllCalendars)
{
    const auto reply = eventListing(1774224000.25, 1774828800.5);
    EXPECT_EQ(reply, Message::parse(R"({"type":"events","events":[]})"));
    ASSERT_TRUE(platform::sim::calendar::log().lastPredicate);
    EXPECT_EQ(platform::sim::calendar::log().lastPredicate->startDate, 1774224000.25);
    EXPECT_EQ(platform::sim::calendar::log().lastPredicate->endDate, 1774828800.5);
}

// The store returns the events in an order of its own; the listing is the
// 50 earliest, sorted, and events with equal starts keep the store's order.
TEST_F(EventListing, KeepsTheFiftyEarliestInStableStartOrder)
{
    std::vector<platform::EKEvent> stored;
    for (int i = 0; i < 120; ++i) {
        const int slot = (i * 37) % 120;  // a permutation of 0..119
        stored.push_back(eventAt("e" + std::to_string(slot), 1774224000.0 + slot * 600));
    }
    // Three more at the start of slot 10, after the first one in store order.
    for (const char* id : {"tie-b", "tie-a", "tie-c"}) stored.push_back(eventAt(id, 1774224000.0 + 10 * 600));
    platform::sim::calendar::setEvents(stored);

    const auto records = eventListing(1774224000, 1774828800)["events"];
    ASSERT_EQ(records.size(), 50u);
    std::vector<std::string> ids;
    for (const auto& record : records) ids.push_back(record["id"]);
    std::vector<std::string> expected;
    for (int slot = 0; slot < 47; ++slot) {
        expected.push_back("e" + std::to_string(slot));
        if (slot == 10) expected.insert(expected.end(), {"tie-b", "tie-a", "tie-c"});
    }
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(records.front()["start"], "2026-03-23T00:00:00Z");
    EXPECT_EQ(records.back()["start"], "2026-03-23T07:40:00Z");
}

TEST_F(EventListing, RecordHoldsEveryFieldWithFallbacks)
{
    platform::EKEvent full = eventAt("full", 1774526400.999);
    full.title = "Review / sign-off";
    full.endDate = 1774530000.5;
    full.isAllDay = true;
    full.calendar = std::make_shared<platform::EKCalendar>(platform::EKCalendar{"Work"});
    full.notes = "https://example.ZOOM.us/j/1";
    platform::EKParticipant attendee;
    attendee.name = "Bo";
    attendee.participantStatus = platform::EKParticipantStatusTentative;
    attendee.participantType = platform::EKParticipantTypePerson;
    attendee.URL = platform::URL{"mailto:bo@example.org"};
    full.attendees = std::vector{attendee};
    full.organizer = attendee;

    platform::EKEvent bare = eventAt("bare", 1774612800);
    bare.calendar = std::make_shared<platform::EKCalendar>();  // a calendar without a title
    bare.attendees = std::vector<platform::EKParticipant>{};

    platform::sim::calendar::setEvents({bare, full});
    const auto records = eventListing(1774224000, 1774828800)["events"];
    ASSERT_EQ(records.size(), 2u);
    const auto bo = Message::parse(R"({"name":"Bo","status":"tentative","self":false,"person":true,
                                       "email":"bo@example.org"})");
    EXPECT_EQ(records[0], Message({{"id", "full"},
                                   {"title", "Review / sign-off"},
                                   {"start", "2026-03-26T12:00:00Z"},
                                   {"end", "2026-03-26T13:00:00Z"},
                                   {"all_day", true},
                                   {"calendar", "Work"},
                                   {"conference", true},
                                   {"attendees", Message::array({bo})},
                                   {"organizer", bo}}));
    EXPECT_EQ(records[1], Message({{"id", "bare"},
                                   {"title", ""},
                                   {"start", "2026-03-27T12:00:00Z"},
                                   {"end", "2026-03-27T12:30:00Z"},
                                   {"all_day", false},
                                   {"calendar", ""},
                                   {"conference", false},
                                   {"attendees", Message::array()}}));
}

TEST_F(EventListing, LeavesOutEventsWithoutUsableTimes)
{
    platform::EKEvent noStart = eventAt("no-start", 0);
    noStart.startDate.reset();
    platform::EKEvent noEnd = eventAt("no-end", 50);
    noEnd.endDate.reset();
    platform::EKEvent notANumber = eventAt("nan", NAN);
    platform::EKEvent tooFar = eventAt("too-far", 1e300);
    // Times the formatter can write, but not with a year of four digits.
    platform::EKEvent endsInYear10000 = eventAt("year-10000", 200);
    endsInYear10000.endDate = 253402300800;
    platform::EKEvent startsInYear0 = eventAt("year-0", 300);
    startsInYear0.startDate = -62135596801;
    platform::sim::calendar::setEvents(
        {noStart, eventAt("kept", 100), noEnd, notANumber, tooFar, endsInYear10000, startsInYear0});

    const auto records = eventListing(0, 600)["events"];
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["id"], "kept");
}

}  // namespace
