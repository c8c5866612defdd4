#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "calendar/say.h"

namespace {

// say ends the process, so it runs in a forked child whose standard output
// goes to a file the test reads afterwards.
class Say : public testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/calendar-say-XXXXXX";
        const int fd = ::mkstemp(name);
        ASSERT_GE(fd, 0);
        ::close(fd);
        outputPath = name;
    }
    void TearDown() override { std::remove(outputPath.c_str()); }

    void sayInChild(const Message& message)
    {
        EXPECT_EXIT(
            {
                std::FILE* out = std::freopen(outputPath.c_str(), "w", stdout);
                if (!out) std::_Exit(3);
                say(message);
            },
            testing::ExitedWithCode(0), "");
    }

    std::string written() const
    {
        std::ifstream in(outputPath, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string outputPath;
};

TEST_F(Say, WritesOneCompactSortedLine)
{
    sayInChild(Message{{"type", "events"},
                       {"events", Message::array({Message{{"title", "Q1 / Q2 \xC3\xA9"}, {"all_day", true}}})}});
    EXPECT_EQ(written(), "{\"events\":[{\"all_day\":true,\"title\":\"Q1 \\/ Q2 \xC3\xA9\"}],\"type\":\"events\"}\n");
}

TEST_F(Say, WritesNothingForTextThatIsNotUtf8)
{
    sayInChild(Message{{"type", "calendar"}, {"access", "gr\xFF"}});
    EXPECT_EQ(written(), "");
}

}  // namespace
