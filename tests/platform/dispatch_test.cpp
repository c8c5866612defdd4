#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/util/dispatch.h"

using namespace std::chrono_literals;

namespace {

TEST(SerialQueue, RunsJobsOneAtATimeInSubmissionOrder)
{
    platform::util::SerialQueue queue("test.serial");
    std::vector<int> order;  // touched only by the queue's jobs
    std::atomic<int> running = 0;
    bool overlapped = false;
    for (int i = 0; i < 500; ++i) {
        queue.async([&, i] {
            overlapped |= ++running > 1;
            order.push_back(i);
            --running;
        });
    }
    queue.sync([] {});
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(order.size(), 500u);
    for (int i = 0; i < 500; ++i) ASSERT_EQ(order[static_cast<std::size_t>(i)], i);
}

TEST(SerialQueue, NamesItsThreadAfterTheMostSpecificPartsOfItsLabel)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"com.corvanet.talvenor.audio.link", "audio.link"},
        {"short", "short"},
        {"a-label-without-any-dots", "ithout-any-dots"},
    };
    for (const auto& [label, expected] : cases) {
        platform::util::SerialQueue queue(label);
        std::string name;
        queue.sync([&] {
            char buffer[16] = {};
            pthread_getname_np(pthread_self(), buffer, sizeof buffer);
            name = buffer;
        });
        EXPECT_EQ(name, expected) << label;
    }
}

TEST(SerialQueue, DestroyingItRunsTheJobsAlreadyQueued)
{
    std::atomic<int> ran = 0;
    {
        platform::util::SerialQueue queue("test.drain");
        for (int i = 0; i < 50; ++i) queue.async([&] { ++ran; });
    }
    EXPECT_EQ(ran, 50);
}

TEST(SerialQueue, MayBeDestroyedByItsOwnJob)
{
    auto queue = std::make_shared<platform::util::SerialQueue>("test.self");
    std::atomic<bool> ran = false;
    auto* raw = queue.get();
    raw->async([&ran, owner = std::move(queue)]() mutable {
        owner.reset();  // the last reference goes inside the job
        ran = true;
    });
    for (int i = 0; i < 2000 && !ran; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(ran);
}

TEST(MainQueue, RunsJobsOnTheMainLoopThread)
{
    std::thread::id loopThread = std::this_thread::get_id();
    std::thread::id seen;
    std::thread other([&] {
        platform::util::mainQueue().sync([&] { seen = std::this_thread::get_id(); });
        platform::util::mainQueue().async([] { platform::util::stopMainLoop(); });
    });
    platform::util::runMainLoop();
    other.join();
    EXPECT_EQ(seen, loopThread);
}

TEST(Timer, TicksAtOnceThenEveryInterval)
{
    std::vector<std::chrono::steady_clock::time_point> ticks;
    const auto start = std::chrono::steady_clock::now();
    {
        platform::util::Timer timer(platform::util::mainQueue(), 100ms, [&] {
            ticks.push_back(std::chrono::steady_clock::now());
            if (ticks.size() == 4) platform::util::stopMainLoop();
        });
        platform::util::runMainLoop();
    }
    ASSERT_EQ(ticks.size(), 4u);
    EXPECT_LT(ticks[0] - start, 80ms) << "the first deadline is now";
    EXPECT_GE(ticks[3] - start, 295ms) << "then one tick per interval";
}

TEST(GlobalQueue, JobsMayBlockWithoutHoldingUpOthers)
{
    auto gate = std::make_shared<std::promise<void>>();
    auto firstDone = std::make_shared<std::atomic<bool>>(false);
    auto second = std::make_shared<std::atomic<bool>>(false);
    platform::util::globalAsync([opened = gate->get_future().share(), firstDone] {
        opened.wait();
        *firstDone = true;
    });
    platform::util::globalAsync([second] { *second = true; });
    for (int i = 0; i < 2000 && !*second; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(*second);
    EXPECT_FALSE(*firstDone);
    gate->set_value();
    for (int i = 0; i < 2000 && !*firstDone; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(*firstDone);
}

}  // namespace
