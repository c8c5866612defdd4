#include <gtest/gtest.h>

#include "calendar/conference.h"

namespace {

platform::EKEvent eventWith(std::optional<std::string> location, std::optional<std::string> url,
                            std::optional<std::string> notes)
{
    platform::EKEvent event;
    event.location = std::move(location);
    if (url) event.URL = platform::URL{*url};
    event.notes = std::move(notes);
    return event;
}

TEST(Conference, EveryServiceHostIsFoundInAnyField)
{
    for (std::string_view host : CONFERENCE_HOSTS) {
        const std::string link = "https://" + std::string(host) + "/j/42";
        EXPECT_TRUE(conference(eventWith(link, std::nullopt, std::nullopt))) << host;
        EXPECT_TRUE(conference(eventWith(std::nullopt, link, std::nullopt))) << host;
        EXPECT_TRUE(conference(eventWith(std::nullopt, std::nullopt, "Dial in: " + link))) << host;
    }
}

TEST(Conference, MatchesPlainSubstringsOfTheLowerCasedText)
{
    const struct {
        platform::EKEvent event;
        bool expected;
    } cases[] = {
        {eventWith(std::nullopt, std::nullopt, "Join: HTTPS://Example.ZOOM.US/j/5551234"), true},
        {eventWith(std::nullopt, "https://acme.webex.com/meet/ada", std::nullopt), true},  // sub-domain
        {eventWith("Teams.Microsoft.Com", std::nullopt, std::nullopt), true},
        {eventWith(std::nullopt, std::nullopt, "https://corvanet.com/meet/abc"), true},
        {eventWith(std::nullopt, std::nullopt, "see https://example.org/?next=meet.google.com"), true},  // query
        {eventWith(std::nullopt, std::nullopt, "mybigzoom.us.example"), true},  // inside a longer host
        {eventWith("Zoom meeting room", std::nullopt, std::nullopt), false},    // the name alone
        {eventWith("Google Meet", std::nullopt, "call on Teams"), false},
        {eventWith("zoom", "", "us"), false},  // no match across fields
        {eventWith(std::nullopt, std::nullopt, std::nullopt), false},
        {eventWith("", "", ""), false},
    };
    for (const auto& [event, expected] : cases) {
        EXPECT_EQ(conference(event), expected)
            << event.location.value_or("-") << " | " << (event.URL ? event.URL->absoluteString : "-") << " | "
            << event.notes.value_or("-");
    }
}

TEST(Conference, HostsAreLowerCaseAndInTheirFixedOrder)
{
    ASSERT_EQ(CONFERENCE_HOSTS.size(), 12u);
    EXPECT_EQ(CONFERENCE_HOSTS.front(), "zoom.us");
    EXPECT_EQ(CONFERENCE_HOSTS[8], "corvanet.com/meet");
    EXPECT_EQ(CONFERENCE_HOSTS.back(), "facetime.apple.com");
    for (std::string_view host : CONFERENCE_HOSTS) {
        EXPECT_NE(host.find('.'), std::string_view::npos) << host;
        for (char c : host) EXPECT_FALSE(c >= 'A' && c <= 'Z') << host;
    }
}

}  // namespace
