// The textual look at a file and the full parse must agree: a file the look
// rules out of a window holds no event the parser finds there, however the
// file is folded and whatever its rules. Random, but seeded: every run
// checks the same cases.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "calendar/iso_time.h"
#include "platform/linux/calendar/ical/time_frame.h"
#include "platform/linux/calendar/ical/window_events.h"
#include "platform/linux/calendar/ical/window_prefilter.h"

namespace {

constexpr double WEEK_START = 1774224000;  // 2026-03-23T00:00:00Z
constexpr double DAY = 86400;

// "title start end" of every event the parser finds in the window.
std::vector<std::string> parsed(const std::string& text, double from, double to)
{
    platform::ical::CalendarContext context{std::make_shared<platform::EKCalendar>(), {}};
    platform::selection::EarliestOccurrences earliest(100000);
    platform::ical::addEventsInWindow(text, context, "file", from, to, {}, earliest);
    std::vector<std::string> lines;
    for (const auto& event : earliest.events()) {
        lines.push_back(event.title.value_or("-") + " " + isoFormatter().stringFromDate(*event.startDate) + " " +
                        isoFormatter().stringFromDate(*event.endDate));
    }
    return lines;
}

// What a query lists: nothing when the look rules the file out.
std::vector<std::string> listed(const std::string& text, double from, double to)
{
    if (!platform::ical::mayTouchWindow(text, from, to)) return {};
    return parsed(text, from, to);
}

class InZone : public testing::Test {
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

std::vector<std::string> fixtureTexts()
{
    std::vector<std::string> texts;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(CALENDAR_FIXTURES)) {
        if (entry.path().extension() != ".ics" || entry.path().string().find("damaged") != std::string::npos) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        texts.push_back(text.str());
    }
    const char* written[] = {
        "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:d\r\nSUMMARY:Long\r\nDTSTART:20260310T090000Z\r\nDURATION:P20D\r\n"
        "END:VEVENT\r\nEND:VCALENDAR\r\n",
        "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:c\r\nSUMMARY:Counted\r\nDTSTART:20260301T080000Z\r\n"
        "RRULE:FREQ=DAILY;COUNT=100\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
        "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:w\r\nSUMMARY:Weekly\r\nDTSTART;TZID=Europe/Berlin:20250106T090000\r\n"
        "DTEND;TZID=Europe/Berlin:20250106T100000\r\nRRULE:FREQ=WEEKLY;BYDAY=MO,TH;COUNT=300\r\n"
        "EXDATE;TZID=Europe/Berlin:20260326T090000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
        "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:a\r\nSUMMARY:All day "
        "\xC3\xA9t\xC3\xA9\r\nDTSTART;VALUE=DATE:20260101\r\n"
        "RRULE:FREQ=MONTHLY;BYMONTHDAY=24,25\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
    };
    for (const char* text : written) texts.emplace_back(text);
    return texts;
}

// The text with its line breaks moved: each content line folded again at
// random octets (inside names, values and multi-byte characters), with the
// line ending of the file or a lone CR or LF.
std::string refolded(const std::string& text, std::mt19937& random)
{
    std::string out;
    const char* breaks[] = {"\r\n", "\n", "\r"};
    const std::string lineBreak = breaks[random() % 3];
    std::size_t at = 0;
    while (at < text.size()) {
        auto end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end;
        while (at < text.size() && (text[at] == '\r' || text[at] == '\n')) ++at;
        std::size_t from = 0;
        while (from < line.size()) {
            const std::size_t piece = 1 + random() % 12;
            out += line.substr(from, piece);
            from += piece;
            if (from < line.size()) out += lineBreak + (random() % 2 ? " " : "\t");
        }
        out += lineBreak;
    }
    return out;
}

TEST_F(InZone, RefoldedFilesReadAsTheyWereWrittenAndAreNeverRuledOutWrongly)
{
    std::mt19937 random(1187);
    const auto texts = fixtureTexts();
    ASSERT_GE(texts.size(), 8u);
    for (int round = 0; round < 3; ++round) {
        const double from = WEEK_START + (static_cast<int>(random() % 80) - 40) * DAY;
        for (const auto& text : texts) {
            const auto folded = refolded(text, random);
            const auto expected = parsed(text, from, from + 7 * DAY);
            EXPECT_EQ(parsed(folded, from, from + 7 * DAY), expected) << folded;
            EXPECT_EQ(listed(folded, from, from + 7 * DAY), expected) << folded;
        }
    }
}

// Series from random rule parts, starts and zones around the window.
std::string randomSeries(std::mt19937& random)
{
    auto pick = [&](std::initializer_list<const char*> choices) {
        return std::string(choices.begin()[random() % choices.size()]);
    };
    char stamp[32];
    const int month = 1 + static_cast<int>(random() % 5);
    const int day = 1 + static_cast<int>(random() % 28);
    const bool allDay = random() % 5 == 0;
    std::string lines = "BEGIN:VEVENT\r\nUID:r\r\nSUMMARY:random\r\n";
    const std::string zone =
        pick({"", "Z", ";TZID=Pacific/Kiritimati", ";TZID=America/New_York", ";TZID=Europe/Berlin"});
    if (allDay) {
        std::snprintf(stamp, sizeof stamp, "2026%02d%02d", month, day);
        lines += std::string("DTSTART;VALUE=DATE:") + stamp + "\r\n";
    } else {
        std::snprintf(stamp, sizeof stamp, "2026%02d%02dT%02d%02d00", month, day, static_cast<int>(random() % 24),
                      static_cast<int>(random() % 4) * 15);
        const bool utc = zone == "Z";
        lines += "DTSTART" + (utc ? std::string() : zone) + ":" + stamp + (utc ? "Z" : "") + "\r\n";
    }
    if (random() % 2) {
        lines += pick(
            {"DURATION:PT1H\r\n", "DURATION:P3D\r\n", "DURATION:PT36H\r\n", "DURATION:P2W\r\n", "DURATION:-PT1H\r\n"});
    }
    if (random() % 6 != 0) {
        std::string rule = "RRULE:FREQ=" + pick({"DAILY", "WEEKLY", "MONTHLY", "YEARLY", "HOURLY"});
        if (random() % 3 == 0) rule += ";INTERVAL=" + std::to_string(1 + random() % 4);
        switch (random() % 4) {
        case 0: rule += ";COUNT=" + std::to_string(1 + random() % 60); break;
        case 1:
            rule += ";UNTIL=2026" + pick({"0201", "0320", "0324", "0330", "0415"}) + (allDay ? "" : "T120000Z");
            break;
        default: break;
        }
        if (random() % 3 == 0) rule += ";BYDAY=" + pick({"MO", "MO,WE,FR", "SU", "TU,TH", "-1FR", "2MO"});
        if (random() % 5 == 0) rule += ";BYMONTHDAY=" + pick({"1", "15", "31", "-1"});
        if (random() % 6 == 0) rule += ";BYMONTH=" + pick({"2", "3", "3,4"});
        if (random() % 6 == 0) rule += ";BYHOUR=" + pick({"9", "9,17"});
        lines += rule + "\r\n";
    }
    if (random() % 5 == 0) lines += "RDATE:20260325T100000Z\r\n";
    lines += "END:VEVENT\r\n";
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + lines + "END:VCALENDAR\r\n";
}

TEST_F(InZone, TheLookNeverRulesOutASeriesTheParserFindsInTheWindow)
{
    std::mt19937 random(20260323);
    int found = 0;
    for (int round = 0; round < 300; ++round) {
        const std::string text = randomSeries(random);
        const double from = WEEK_START + (static_cast<int>(random() % 40) - 20) * DAY;
        const auto events = parsed(text, from, from + 7 * DAY);
        if (!platform::ical::mayTouchWindow(text, from, from + 7 * DAY)) {
            EXPECT_EQ(events, std::vector<std::string>{}) << text;
        }
        found += !events.empty();
    }
    EXPECT_GT(found, 60);  // the rounds do reach their windows
}

// A window far beyond what time_t holds is still a window: nothing in it.
TEST(FarWindows, InstantsBeyondTheClockAreHeldToTheWritableYears)
{
    const auto frame = platform::ical::TimeFrame::utc();
    EXPECT_EQ(frame.wallClock(1e19).year, 9999);
    EXPECT_EQ(frame.wallClock(-1e19).year, 1);
    const std::string endless =
        "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:e\r\nDTSTART:20260101T090000Z\r\n"
        "RRULE:FREQ=DAILY\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    EXPECT_EQ(parsed(endless, 1e19, 1.0000000000000006e19), std::vector<std::string>{});
    EXPECT_EQ(parsed(endless, -1e19, -1e19 + DAY), std::vector<std::string>{});
}

}  // namespace
