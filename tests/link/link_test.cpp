// The host link against a real listening Unix-domain socket.

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <sys/ioctl.h>
#include <sys/socket.h>

#include <linux/sockios.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "link/frame.h"
#include "link/link.h"
#include "tests/support/helper_link.h"
#include "tests/support/host_socket.h"
#include "tests/support/repeated_text.h"
#include "tests/support/temp_folder.h"

using test_support::HostSocket;
using test_support::repeat;
using test_support::TempFolder;
using namespace std::chrono_literals;
using Json = nlohmann::json;

namespace {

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

// How many times a thread of this process has gone to sleep and been woken.
long voluntarySwitches(pid_t thread)
{
    std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(line.find(':') + 1));
    }
    return -1;
}

TEST_F(LinkFrames, HostTakingFramesDoesNotWakeTheCloseWatcher)
{
    std::atomic<pid_t> watcherThread = 0;
    std::thread watcher([&] {
        watcherThread = gettid();
        link->waitForClose();
    });
    while (watcherThread == 0) std::this_thread::yield();
    std::this_thread::sleep_for(50ms);  // until it waits
    const long before = voluntarySwitches(watcherThread);
    constexpr int FRAMES = 40;
    for (int i = 0; i < FRAMES; ++i) {
        link->send(KIND_PCM, std::vector<std::uint8_t>(4800));
        ASSERT_TRUE(host.readFrame());
    }
    // Each frame the host takes frees room on the helper's side of the
    // socket; a watcher that woke for that would sleep again 40 times.
    EXPECT_LT(voluntarySwitches(watcherThread) - before, FRAMES / 4);
    host.closeConnection();
    watcher.join();
}

// How many read calls a thread of this process has made.
long readCalls(pid_t thread)
{
    std::ifstream io("/proc/self/task/" + std::to_string(thread) + "/io");
    for (std::string line; std::getline(io, line);) {
        if (line.rfind("syscr:", 0) == 0) return std::stol(line.substr(line.find(':') + 1));
    }
    return -1;
}

TEST_F(LinkFrames, HostFloodIsReadInChunksNotByteByByte)
{
    std::atomic<pid_t> watcherThread = 0;
    std::thread watcher([&] {
        watcherThread = gettid();
        link->waitForClose();
    });
    while (watcherThread == 0) std::this_thread::yield();
    const long before = readCalls(watcherThread);
    ASSERT_GE(before, 0) << "no read count for the watcher thread";
    constexpr std::size_t FLOOD = 1 << 20;
    host.send(std::string(FLOOD, 'h'));
    // Until the watcher has taken every byte: what the host's side still
    // holds is what the helper has not read yet.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    int unread = 1;
    while (std::chrono::steady_clock::now() < deadline) {
        ASSERT_EQ(::ioctl(host.connection(), SIOCOUTQ, &unread), 0);
        if (unread == 0) break;
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(unread, 0) << "the watcher stopped reading";
    // A byte at a time would take a million reads; a whole buffer at a time
    // takes a few dozen however the writes are split.
    EXPECT_LT(readCalls(watcherThread) - before, 1024);
    host.closeConnection();
    watcher.join();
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
    // Sender 0 sends PCM frames, which the link may drop when the host falls
    // behind (never the last); the others send kinds that are never dropped.
    constexpr int SENDERS = 4, FRAMES = 200;
    std::vector<std::thread> senders;
    for (int s = 0; s < SENDERS; ++s) {
        senders.emplace_back([&, s] {
            for (int n = 0; n < FRAMES; ++n) {
                // The first byte numbers the frame; every other byte names
                // the sender and the frame, so a torn frame shows.
                std::vector<std::uint8_t> payload(1000 + s * 300, static_cast<std::uint8_t>(s * 64 + n % 64));
                payload[0] = static_cast<std::uint8_t>(n);
                link->send(static_cast<std::uint8_t>(s), std::move(payload));
            }
        });
    }
    std::vector<int> next(SENDERS, 0);
    const auto done = [&] { return std::all_of(next.begin(), next.end(), [](int n) { return n == FRAMES; }); };
    while (!done()) {
        auto frame = host.readFrame();
        ASSERT_TRUE(frame);
        const int s = frame->kind;
        ASSERT_LT(s, SENDERS);
        ASSERT_EQ(frame->length, 1000u + s * 300);
        const int n = frame->payload[0];
        if (s == KIND_PCM) {
            ASSERT_GE(n, next[s]) << "PCM frames keep their order";
        } else {
            ASSERT_EQ(n, next[s]);
        }
        const auto expected = static_cast<std::uint8_t>(s * 64 + n % 64);
        for (std::size_t i = 1; i < frame->payload.size(); ++i) ASSERT_EQ(frame->payload[i], expected);
        next[s] = n + 1;
    }
    for (auto& sender : senders) sender.join();
}

// A host that falls behind: the sender outruns it by far, and the host then
// reads everything. What arrives is whole, in submission order, with every
// status Message and the newest PCM frames; only older PCM frames are lost.
struct SlowHost {
    const char* name;
    std::chrono::milliseconds stallFirst;  // reads nothing this long
    std::size_t readBytes;                 // then reads this much at a time
    std::chrono::microseconds pause;       // with this pause after each read
    std::chrono::microseconds sendEvery;   // the sender's pace
};

class LinkSlowHost : public LinkFrames, public ::testing::WithParamInterface<SlowHost> {};

constexpr std::size_t PCM_BYTES = 4800;
constexpr int SENT = 400;

std::uint8_t patternByte(std::uint32_t sequence, std::size_t at)
{
    return static_cast<std::uint8_t>(sequence * 31 + at);
}

std::vector<std::uint8_t> numberedFrame(std::uint32_t sequence)
{
    std::vector<std::uint8_t> payload(PCM_BYTES);
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = patternByte(sequence, i);
    std::memcpy(payload.data(), &sequence, sizeof sequence);
    return payload;
}

TEST_P(LinkSlowHost, LosesOnlyOlderPcmFramesNeverAStatusNorPartOfAFrame)
{
    const SlowHost behaviour = GetParam();
    // Submission order: PCM frames by number, a status after every 50th as
    // "s<number>", and "end" last.
    std::vector<std::string> submitted;
    std::thread sender([&] {
        for (std::uint32_t n = 0; n < SENT; ++n) {
            link->send(KIND_PCM, numberedFrame(n));
            if (n % 50 == 49) link->status({{"type", "s" + std::to_string(n)}});
            std::this_thread::sleep_for(behaviour.sendEvery);
        }
        link->status({{"type", "end"}});
    });
    for (std::uint32_t n = 0; n < SENT; ++n) {
        submitted.push_back("p" + std::to_string(n));
        if (n % 50 == 49) submitted.push_back("s" + std::to_string(n));
    }
    submitted.push_back("end");

    std::this_thread::sleep_for(behaviour.stallFirst);
    std::string bytes;
    std::vector<std::string> received;
    std::size_t parsed = 0;
    std::vector<char> chunk(behaviour.readBytes);
    while (received.empty() || received.back() != "end") {
        const ssize_t got = ::read(host.connection(), chunk.data(), chunk.size());
        ASSERT_GT(got, 0) << "the link ended early";
        bytes.append(chunk.data(), static_cast<std::size_t>(got));
        while (bytes.size() - parsed >= FRAME_HEADER_BYTES) {
            std::uint32_t length;
            std::memcpy(&length, bytes.data() + parsed, 4);
            const auto kind = static_cast<std::uint8_t>(bytes[parsed + 4]);
            if (bytes.size() - parsed < FRAME_HEADER_BYTES + length) break;
            const char* payload = bytes.data() + parsed + FRAME_HEADER_BYTES;
            if (kind == KIND_PCM) {
                ASSERT_EQ(length, PCM_BYTES);
                std::uint32_t sequence;
                std::memcpy(&sequence, payload, sizeof sequence);
                for (std::size_t i = sizeof sequence; i < length; ++i) {
                    ASSERT_EQ(static_cast<std::uint8_t>(payload[i]), patternByte(sequence, i)) << "a torn frame";
                }
                received.push_back("p" + std::to_string(sequence));
            } else {
                ASSERT_EQ(kind, KIND_STATUS);
                received.push_back(Json::parse(std::string(payload, length))["type"]);
            }
            parsed += FRAME_HEADER_BYTES + length;
        }
        std::this_thread::sleep_for(behaviour.pause);
    }
    sender.join();

    // In submission order, with nothing repeated.
    auto next = submitted.begin();
    for (const auto& frame : received) {
        next = std::find(next, submitted.end(), frame);
        ASSERT_NE(next, submitted.end()) << frame << " out of order";
        ++next;
    }
    const auto arrived = [&](const std::string& frame) {
        return std::find(received.begin(), received.end(), frame) != received.end();
    };
    for (std::uint32_t n = 49; n < SENT; n += 50) EXPECT_TRUE(arrived("s" + std::to_string(n)));
    for (std::uint32_t n = SENT - Link::MAX_QUEUED_PCM_FRAMES; n < SENT; ++n) {
        EXPECT_TRUE(arrived("p" + std::to_string(n))) << "the newest frames are kept";
    }
    if (behaviour.stallFirst > 0ms) {
        // Besides what the kernel holds for the socket, the link keeps at
        // most its bound of PCM frames and the one being written.
        const int probe = ::socket(AF_UNIX, SOCK_STREAM, 0);
        int sendBuffer = 0;
        socklen_t size = sizeof sendBuffer;
        ::getsockopt(probe, SOL_SOCKET, SO_SNDBUF, &sendBuffer, &size);
        ::close(probe);
        const auto pcm = std::count_if(received.begin(), received.end(), [](auto& f) { return f[0] == 'p'; });
        EXPECT_LE(std::size_t(pcm),
                  std::size_t(sendBuffer) / (PCM_BYTES + FRAME_HEADER_BYTES) + 1 + Link::MAX_QUEUED_PCM_FRAMES + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Hosts, LinkSlowHost,
                         ::testing::Values(
                             // Longer than the connection's time limit: writes
                             // themselves never time out.
                             SlowHost{"StallsForSecondsThenReads", 4s, 65536, 0us, 0us},
                             SlowHost{"ReadsAHundredBytesAtATime", 0ms, 100, 200us, 1000us}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
