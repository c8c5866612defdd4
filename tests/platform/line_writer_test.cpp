// Lines written by their own thread to a real pipe whose reader falls behind.

#include "platform/util/line_writer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using platform::util::LineWriter;
using namespace std::chrono_literals;

namespace {

class FullPipe : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::pipe(ends), 0);
        // Fill it to the brim so that the next write blocks.
        ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
        const std::string block(4096, 'f');
        for (ssize_t put; (put = ::write(ends[1], block.data(), block.size())) > 0;) filler += std::size_t(put);
        ::fcntl(ends[1], F_SETFL, 0);
    }

    void TearDown() override
    {
        ::close(ends[0]);
        ::close(ends[1]);
    }

    // Reads the filler back, then lines until (and with) the one given.
    std::vector<std::string> readThrough(const std::string& last)
    {
        std::string bytes;
        std::vector<std::string> lines;
        char chunk[4096];
        while (lines.empty() || lines.back() != last) {
            const ssize_t got = ::read(ends[0], chunk, sizeof chunk);
            if (got <= 0) break;
            bytes.append(chunk, std::size_t(got));
            const std::size_t start = std::min(bytes.size(), filler);
            std::size_t end;
            while ((end = bytes.find('\n', start)) != std::string::npos) {
                lines.push_back(bytes.substr(start, end - start));
                bytes.erase(start, end - start + 1);
            }
        }
        EXPECT_EQ(bytes.size(), filler) << "nothing but whole lines after the filler";
        return lines;
    }

    int ends[2] = {-1, -1};
    std::size_t filler = 0;
};

TEST_F(FullPipe, OnlyTheNewestWaitingLineIsWrittenAndEveryLineIsWhole)
{
    LineWriter writer(ends[1]);
    writer.writeLine("first");                   // blocks in the writer's thread
    std::this_thread::sleep_for(100ms);          // lets it start on that line
    writer.writeLine(std::string(100000, 's'));  // out of date before it could start
    writer.writeLine("third");
    const auto lines = readThrough("third");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "third");
    EXPECT_LE(lines.size(), 2u) << "a line that waited behind a newer one is dropped";
    for (const auto& line : lines) {
        EXPECT_TRUE(line == "first" || line == std::string(100000, 's') || line == "third") << "a torn line";
    }

    // A later line, once the reader reads again, arrives whole.
    const std::string later(70000, 'l');  // longer than the pipe holds
    writer.writeLine(later);
    std::string got;
    char chunk[512];
    while (got.size() < later.size() + 1) {
        const ssize_t n = ::read(ends[0], chunk, sizeof chunk);
        ASSERT_GT(n, 0);
        got.append(chunk, std::size_t(n));
    }
    EXPECT_EQ(got, later + "\n");
}

TEST_F(FullPipe, ALineEqualToTheOneBeingWrittenIsNotRepeated)
{
    LineWriter writer(ends[1]);
    writer.writeLine("same");
    std::this_thread::sleep_for(100ms);
    writer.writeLine("other");
    writer.writeLine("same");  // the picture went back to what is being written
    writer.writeLine("end");
    const auto lines = readThrough("end");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "other"), 0);
    EXPECT_LE(std::count(lines.begin(), lines.end(), "same"), 1);
}

}  // namespace
