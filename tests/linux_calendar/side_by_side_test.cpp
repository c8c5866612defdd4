// The sources of a query read side by side under one deadline: the answer
// keeps store order whichever source finishes first, and a source that has
// not answered by the deadline adds nothing while the others' events are
// listed.

#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/calendar/source/side_by_side.h"

namespace {

using platform::selection::EarliestOccurrences;
using platform::selection::Place;
using platform::source::CalendarSource;
using platform::source::Clock;
using platform::source::FoundSource;

// A source with one event at a fixed start, that first waits for its gate
// and then opens the next one: the order in which sources finish is the
// test's.
class GatedSource final : public CalendarSource {
public:
    GatedSource(std::string title, double start, std::latch* gate, std::latch* next)
        : title(std::move(title)), start(start), gate(gate), next(next)
    {}

    bool readable() const override { return true; }
    void addEventsInWindow(platform::Date, platform::Date, std::size_t position, Clock::time_point,
                           EarliestOccurrences& earliest) const override
    {
        if (gate) gate->wait();
        auto series = std::make_shared<platform::EKEvent>();
        series->title = title;
        earliest.add({start, start + 60, false, std::move(series), Place{position, 0, 0}});
        if (next) next->count_down();
    }

private:
    const std::string title;
    const double start;
    std::latch* const gate;
    std::latch* const next;
};

std::vector<std::string> titlesOf(const std::vector<platform::EKEvent>& events)
{
    std::vector<std::string> titles;
    for (const auto& event : events) titles.push_back(event.title.value_or(""));
    return titles;
}

// The last source in store order finishes first, the first last; equal
// starts still come in store order.
TEST(SideBySide, StoreOrderWhateverOrderTheSourcesFinishIn)
{
    std::latch firstMayFinish(1);
    std::latch secondMayFinish(1);
    const GatedSource first("first", 100, &firstMayFinish, nullptr);
    const GatedSource second("second", 100, &secondMayFinish, &firstMayFinish);
    const GatedSource third("third", 100, nullptr, &secondMayFinish);
    const auto events = platform::source::readSideBySide({{&first, 0}, {&second, 1}, {&third, 2}}, 0, 1000,
                                                         Clock::now() + std::chrono::hours(1));
    EXPECT_EQ(titlesOf(events), (std::vector<std::string>{"first", "second", "third"}));
}

// A source stuck until after the deadline: the answer comes without it
// (it would wait for ever otherwise), with the other sources' events, and
// what the stuck source adds afterwards reaches nothing.
TEST(SideBySide, SourceStuckPastTheDeadlineAddsNothing)
{
    // Static: the stuck source's thread may still touch them as the test
    // ends.
    static std::latch released(1);
    static std::latch stuckDone(1);
    static const GatedSource stuck("stuck", 50, &released, &stuckDone);
    const GatedSource before("before", 100, nullptr, nullptr);
    const GatedSource after("after", 200, nullptr, nullptr);
    const auto events = platform::source::readSideBySide({{&before, 0}, {&stuck, 1}, {&after, 2}}, 0, 1000,
                                                         Clock::now() + std::chrono::milliseconds(300));
    EXPECT_EQ(titlesOf(events), (std::vector<std::string>{"before", "after"}));
    // The stuck source finishes now, into a query that has been answered.
    released.count_down();
    stuckDone.wait();
}

// A deadline already passed: no source is waited for.
TEST(SideBySide, DeadlinePassedWaitsForNoSource)
{
    static std::latch released(1);
    static std::latch stuckDone(1);
    static const GatedSource stuck("stuck", 50, &released, &stuckDone);
    const auto events = platform::source::readSideBySide({{&stuck, 0}}, 0, 1000, Clock::now());
    EXPECT_TRUE(events.empty());
    released.count_down();
    stuckDone.wait();
}

}  // namespace
