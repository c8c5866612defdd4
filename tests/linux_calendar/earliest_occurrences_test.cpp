// The one selection every source adds to: the earliest occurrences of a
// query, ties settled in store order across sources, whatever order the
// sources (or the calendar service's threads) offer them in.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/linux/calendar/selection/earliest_occurrences.h"

namespace {

using platform::selection::EarliestOccurrences;
using platform::selection::Occurrence;
using platform::selection::Place;

Occurrence occurrence(double start, Place place)
{
    auto series = std::make_shared<platform::EKEvent>();
    series->calendarItemIdentifier = std::to_string(place.source) + "." + std::to_string(place.group) + "." +
                                     std::to_string(place.order) + "@" + std::to_string(static_cast<int>(start));
    return {start, start + 60, false, std::move(series), place};
}

std::vector<std::string> identifiers(const EarliestOccurrences& earliest)
{
    std::vector<std::string> found;
    for (const auto& event : earliest.events()) found.push_back(event.calendarItemIdentifier);
    return found;
}

TEST(EarliestOccurrences, KeepsTheEarliestAndBreaksTiesByPlaceAcrossSources)
{
    const std::vector<Occurrence> offered = {
        occurrence(10, {1, 0, 0}),  // a later source at the tied start: out
        occurrence(10, {0, 5, 2}), occurrence(5, {1, 3, 0}),
        occurrence(10, {0, 5, 1}), occurrence(20, {0, 0, 0}),  // too late
        occurrence(10, {0, 6, 0}),                             // a later group at the tied start: out
    };
    EarliestOccurrences earliest(3);
    for (const auto& each : offered) earliest.add(each);
    // Store order: source by source, group by group, each group's in time order.
    EXPECT_EQ(identifiers(earliest), (std::vector<std::string>{"0.5.1@10", "0.5.2@10", "1.3.0@5"}));
    EXPECT_FALSE(earliest.admits(10, {0, 5, 3}));
    EXPECT_TRUE(earliest.admits(10, {0, 5, 0}));
    EXPECT_TRUE(earliest.admits(4, {9, 9, 9}));
    EXPECT_FALSE(earliest.admits(11, {0, 0, 0}));
    const platform::EKEvent first = earliest.events().front();
    EXPECT_EQ(*first.startDate, 10);
    EXPECT_EQ(*first.endDate, 70);

    EarliestOccurrences none(0);
    none.add(occurrence(1, {}));
    EXPECT_FALSE(none.admits(0, {}));
    EXPECT_TRUE(none.events().empty());
}

// The calendar service's calendars are read on threads of their own, each
// into a selection that is then merged: the answer must not depend on how
// the offers were split or ordered.
TEST(EarliestOccurrences, MergedSelectionsEqualOneSelectionOfEveryOffer)
{
    std::mt19937 random(17);
    std::vector<Occurrence> offered;
    for (std::size_t group = 0; group < 4; ++group) {
        for (std::size_t order = 0; order < 40; ++order) {
            // Few distinct starts, so that many offers tie.
            offered.push_back(occurrence(static_cast<double>(random() % 12), {group % 2, group, order}));
        }
    }
    EarliestOccurrences whole(25);
    for (const auto& each : offered) whole.add(each);

    for (int round = 0; round < 20; ++round) {
        std::shuffle(offered.begin(), offered.end(), random);
        std::vector<EarliestOccurrences> parts(4, EarliestOccurrences(25));
        for (const auto& each : offered) parts[each.place.group].add(each);
        EarliestOccurrences merged(25);
        for (const auto& part : parts) merged.addAll(part);
        EXPECT_EQ(identifiers(merged), identifiers(whole)) << "round " << round;
    }
}

}  // namespace
