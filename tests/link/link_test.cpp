// The host link against a real listening Unix-domain socket.

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <thread>

#include "link/frame.h"
#include "link/link.h"
#include "tests/support/helper_link.h"
#include "tests/support/host_socket.h"
#include "tests/support/temp_folder.h"

using test_support::HostSocket;
using test_support::TempFolder;
using namespace std::chrono_literals;

namespace {

std::string repeat(const std::string& piece, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// A path inside the folder that is exactly the given number of bytes long.
std::string pathOfLength(const TempFolder& folder, std::size_t bytes)
{
    return folder / repeat("p", bytes - folder.path().size() - 1);
}

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

TEST(LinkPath, ConnectsUpTo103BytesAndRefusesLongerWithoutTrying)
{
    TempFolder folder;
    HostSocket longest(pathOfLength(folder, 103));
    EXPECT_TRUE(Link::connect(longest.path()));
    EXPECT_TRUE(longest.hasPendingConnection());

    HostSocket tooLong(pathOfLength(folder, 104));
    EXPECT_FALSE(Link::connect(tooLong.path()));
    EXPECT_FALSE(tooLong.hasPendingConnection()) << "no connection may be attempted";
}

TEST(LinkPath, CountsBytesNotCharacters)
{
    // 60 two-byte characters are 120 bytes: refused although a socket is
    // reachable under that name (through a link to it).
    TempFolder folder;
    HostSocket host(folder / "s");
    const std::string name = repeat("\xC3\xA9", 60);
    std::filesystem::create_symlink(host.path(), folder / name);
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    EXPECT_FALSE(Link::connect(name));
    std::filesystem::current_path(previous);
    EXPECT_FALSE(host.hasPendingConnection());
}

TEST(LinkPath, RefusesEmptyAndUnheardPaths)
{
    TempFolder folder;
    EXPECT_FALSE(Link::connect(""));
    EXPECT_FALSE(Link::connect(folder / "nobody.sock"));
}

class LinkFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        link = test_support::connectAsTheHelperDoes(host.path());
        ASSERT_TRUE(link);
        ASSERT_TRUE(host.accept());
    }

    std::string rawBytes(std::size_t count)
    {
        std::string bytes(count, '\0');
        std::size_t done = 0;
        while (done < count) {
            ssize_t got = ::read(host.connection(), bytes.data() + done, count - done);
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        bytes.resize(done);
        return bytes;
    }

    HostSocket host;
    std::shared_ptr<Link> link;
};

TEST_F(LinkFrames, WritesLengthKindAndPayload)
{
    link->send(KIND_PCM, std::vector<std::uint8_t>(4800, 0x7F));
    link->send(KIND_PCM, {});
    link->send(7, bytesOf("x"));
    link->waitForQueued();
    EXPECT_EQ(rawBytes(5), std::string("\xC0\x12\x00\x00\x00", 5));
    EXPECT_EQ(rawBytes(4800), std::string(4800, '\x7F'));
    EXPECT_EQ(rawBytes(5), std::string(5, '\0')) << "an empty payload is a bare header";
    EXPECT_EQ(rawBytes(6), std::string("\x01\x00\x00\x00\x07x", 6)) << "any kind byte is written";
}

TEST_F(LinkFrames, StatusIsOneCompactJsonFrame)
{
    link->status({{"text", "a/b"}, {"count", 3}, {"rate", 44100.5}});
    auto frame = host.readFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->kind, KIND_STATUS);
    EXPECT_EQ(frame->length, frame->text().size());
    EXPECT_EQ(frame->message(), Message::parse(R"({"text":"a/b","count":3,"rate":44100.5})"));
    EXPECT_EQ(frame->text().find_first_of(" \n"), std::string::npos);
}

TEST_F(LinkFrames, DropsMessagesThatCannotBeSerialised)
{
    link->status({{"level", std::nan("")}});
    link->status({{"text", "\xFF\xFE"}});
    link->status({{"type", "after"}});
    auto frame = host.readFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->message()["type"], "after");
}

TEST_F(LinkFrames, HostClosingEndsWaitAndSilencesTheLink)
{
    std::atomic<bool> closed = false;
    std::thread watcher([&] {
        link->waitForClose();
        closed = true;
    });
    host.send("bytes from the host are read and dropped");
    link->send(KIND_STATUS, bytesOf("{}"));
    auto frame = host.readFrame();
    ASSERT_TRUE(frame) << "sending goes on while the host writes";
    EXPECT_EQ(frame->text(), "{}");
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(closed);

    host.closeConnection();
    watcher.join();
    EXPECT_TRUE(closed);
    // Writes now fail; the link goes quiet and keeps accepting frames.
    for (int i = 0; i < 3; ++i) link->send(KIND_PCM, std::vector<std::uint8_t>(4800));
    link->waitForQueued();
}

void ignoreSignal(int) {}

TEST_F(LinkFrames, InterruptedWritesResumeWhereTheyStopped)
{
    // Signals without SA_RESTART interrupt the queue's blocked writes: they
    // return short or fail with EINTR, and the frame must still arrive whole.
    struct sigaction action {};
    action.sa_handler = ignoreSignal;
    struct sigaction previous {};
    sigaction(SIGUSR1, &action, &previous);
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &usr1, nullptr);  // only the link's thread may take it

    std::vector<std::uint8_t> payload(4 << 20);
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    link->send(KIND_PCM, payload);
    std::atomic<bool> done = false;
    std::thread interrupter([&] {
        while (!done) {
            ::kill(::getpid(), SIGUSR1);
            std::this_thread::sleep_for(200us);
        }
    });
    auto frame = host.readFrame(20s);
    done = true;
    interrupter.join();
    pthread_sigmask(SIG_UNBLOCK, &usr1, nullptr);
    sigaction(SIGUSR1, &previous, nullptr);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->payload, payload);
    link->send(KIND_STATUS, bytesOf("{}"));
    ASSERT_TRUE(host.readFrame()) << "the link is still open";
}

TEST_F(LinkFrames, ConcurrentSendersKeepFramesWholeAndInOrder)
{
    constexpr int SENDERS = 4, FRAMES = 200;
    std::vector<std::thread> senders;
    for (int s = 0; s < SENDERS; ++s) {
        senders.emplace_back([&, s] {
            for (int n = 0; n < FRAMES; ++n) {
                // Every byte names the sender and the frame, so a torn frame shows.
                std::vector<std::uint8_t> payload(1000 + s * 300, static_cast<std::uint8_t>(s * 64 + n % 64));
                link->send(static_cast<std::uint8_t>(s), std::move(payload));
            }
        });
    }
    std::vector<int> next(SENDERS, 0);
    for (int i = 0; i < SENDERS * FRAMES; ++i) {
        auto frame = host.readFrame();
        ASSERT_TRUE(frame);
        const int s = frame->kind;
        ASSERT_LT(s, SENDERS);
        ASSERT_EQ(frame->length, 1000u + s * 300);
        const auto expected = static_cast<std::uint8_t>(s * 64 + next[s] % 64);
        for (auto byte : frame->payload) ASSERT_EQ(byte, expected);
        ++next[s];
    }
    for (auto& sender : senders) sender.join();
}

}  // namespace
