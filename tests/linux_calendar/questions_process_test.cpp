// The questions and their operand checks, answered by the shipped helper
// with full access to an empty store, in the C locale and in one whose
// decimal separator is a comma.

#include <gtest/gtest.h>

#include "tests/linux_calendar/calendar_helper.h"

namespace {

using calendar_test::CalendarHome;
using calendar_test::replyOf;

const Message UNKNOWN_QUESTION = Message::parse(R"({"type":"calendar","error":"unknown_question"})");
const Message BAD_RANGE = Message::parse(R"({"type":"events","error":"bad_range"})");
const Message GRANTED = Message::parse(R"({"type":"calendar","access":"granted"})");
const Message NO_EVENTS = Message::parse(R"({"type":"events","events":[]})");

struct QuestionCase {
    std::vector<std::string> arguments;
    Message reply;
};

class Questions : public testing::TestWithParam<std::string> {};

TEST_P(Questions, EachGetsItsOneLineReply)
{
    CalendarHome home;
    std::filesystem::create_directories(home.store());
    const std::vector<QuestionCase> cases = {
        {{}, UNKNOWN_QUESTION},
        {{"Status"}, UNKNOWN_QUESTION},
        {{"STATUS"}, UNKNOWN_QUESTION},
        {{"status "}, UNKNOWN_QUESTION},
        {{"list"}, UNKNOWN_QUESTION},
        {{""}, UNKNOWN_QUESTION},
        {{"status"}, GRANTED},
        {{"status", "extra", "words"}, GRANTED},
        {{"events"}, BAD_RANGE},
        {{"events", "0"}, BAD_RANGE},
        {{"events", "0", "1000", "2000"}, BAD_RANGE},
        {{"events", "1000", "1000"}, BAD_RANGE},
        {{"events", "2000", "1000"}, BAD_RANGE},
        {{"events", "0", "604800000"}, NO_EVENTS},
        {{"events", "0", "604800001"}, BAD_RANGE},
        {{"events", "0.5", "604800000.5"}, NO_EVENTS},
        {{"events", "1e3", "2e3"}, NO_EVENTS},
        {{"events", "-86400000", "-1"}, NO_EVENTS},
        {{"events", " 0", "1000"}, BAD_RANGE},
        {{"events", "0", "1000 "}, BAD_RANGE},
        {{"events", "", "1000"}, BAD_RANGE},
        {{"events", "12abc", "1000000"}, BAD_RANGE},
        {{"events", "0", "1,5"}, BAD_RANGE},
        {{"events", "0,5", "1000"}, BAD_RANGE},
        {{"events", "nan", "1000"}, BAD_RANGE},
        {{"events", "0", "inf"}, BAD_RANGE},
        {{"events", "-inf", "inf"}, BAD_RANGE},
        {{"events", "0x10", "0x20"}, NO_EVENTS},
    };
    for (const auto& [arguments, reply] : cases) {
        std::string shown;
        for (const auto& argument : arguments) shown += "'" + argument + "' ";
        SCOPED_TRACE(shown);
        EXPECT_EQ(replyOf(home.run(arguments, "UTC", GetParam())), reply);
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, Questions, testing::Values("C", "de_DE.UTF-8"),
                         [](const auto& info) { return info.param == "C" ? "C" : "CommaDecimal"; });

// The reply is written with sorted keys, exactly as the host reads it.
TEST(Questions, ReplyTextIsCompactWithSortedKeys)
{
    CalendarHome home;
    std::filesystem::create_directories(home.store());
    EXPECT_EQ(home.run({"status"}).output, "{\"access\":\"granted\",\"type\":\"calendar\"}\n");
    EXPECT_EQ(home.run({"events", "1", "1"}).output, "{\"error\":\"bad_range\",\"type\":\"events\"}\n");
}

}  // namespace
