#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/util/json_writer.h"

using platform::util::Form;
using platform::util::serialize;

namespace {

TEST(JsonWriter, SortedFormOrdersKeysAtEveryLevelAndEscapesSlashes)
{
    Message message = {
        {"type", "calls"}, {"apps", {"b/c", "\xC3\xA9t\xC3\xA9"}}, {"camera", false}, {"Zed", {{"b", 1}, {"a", true}}}};
    EXPECT_EQ(serialize(message, Form::Sorted),
              R"({"Zed":{"a":true,"b":1},"apps":["b\/c","été"],"camera":false,"type":"calls"})");
}

TEST(JsonWriter, LinkFormIsCompactAndKeepsSlashes)
{
    auto text = serialize({{"device", "a/b c"}, {"channels", 2}}, Form::Link);
    ASSERT_TRUE(text);
    EXPECT_EQ(Message::parse(*text), (Message{{"device", "a/b c"}, {"channels", 2}}));
    EXPECT_EQ(text->find('\\'), std::string::npos);
    EXPECT_EQ(text->find(": "), std::string::npos);
}

TEST(JsonWriter, WritesIntegralDoublesWithoutFraction)
{
    EXPECT_EQ(serialize({{"r", 48000.0}}, Form::Sorted), R"({"r":48000})");
    EXPECT_EQ(serialize({{"r", 44100.5}}, Form::Sorted), R"({"r":44100.5})");
    EXPECT_EQ(serialize({{"r", -3.0}}, Form::Sorted), R"({"r":-3})");
}

TEST(JsonWriter, RefusesWhatCannotBeWritten)
{
    for (double bad :
         {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(serialize({{"nested", {{"value", bad}}}}, Form::Link));
    }
    EXPECT_FALSE(serialize({{"text", "\xC3"}}, Form::Sorted)) << "truncated UTF-8";
    EXPECT_FALSE(serialize({{"\xFF", 1}}, Form::Sorted)) << "invalid UTF-8 key";
}

}  // namespace
