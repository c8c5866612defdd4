// The shipped helper capturing from a private sound server for the soak's
// length while the default output changes every 2.5 seconds and sinks of
// other rates and channel counts are added and removed (the default one
// too), then a quiet stretch.
//
// Checked: every PCM frame is whole, only "listening" statuses arrive, the
// capture resumes after every change, and within each stretch between two
// restarts the samples received keep up with the time elapsed (a stretch's
// samples are counted from its first frame to the next restart; what a
// restart costs, the new stream's start-up on the server and the frame under
// construction that stop drops, is reported apart). At the end one capture
// stream is left, on the default sink's monitor, and the helper's resident
// memory is flat after warm-up.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>

#include "platform/util/mutex.h"
#include "tests/linux_audio/backend_fixture.h"
#include "tests/soak/soak.h"
#include "tests/support/child_process.h"
#include "tests/support/host_socket.h"

namespace {

using namespace std::chrono_literals;
using soak_test::Clock;
using soak_test::report;

constexpr double OUTPUT_RATE = 24000;
constexpr long FRAME_SAMPLES = 2400;
// Arrival times are read by this process on a shared, possibly loaded
// machine: a stretch may look this much longer than it was when the reader
// is scheduled late. A capture that drops a buffer or stalls loses more.
constexpr double STRETCH_TOLERANCE_SAMPLES = 0.5 * OUTPUT_RATE;

struct Stretch {
    Clock::time_point listening;  // when its "listening" Message arrived
    std::string device;
    std::optional<Clock::time_point> firstFrame;
    long frames = 0;
};

double seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

class CaptureSoak : public linux_audio_test::BackendTest {
protected:
    // Skipped before the shared sound server is started for nothing.
    void SetUp() override
    {
        if (!soak_test::soakLength()) GTEST_SKIP() << "a soak runs only with TALVENOR_SOAK_SECONDS set";
        BackendTest::SetUp();
    }
    void TearDown() override
    {
        if (soak_test::soakLength()) BackendTest::TearDown();
    }

    // One change of outputs per call, in a cycle of four: a new sink made
    // the default, the headset made the default, the new sink again, then
    // the new sink removed while it is the default.
    void changeOutputs(int step)
    {
        static constexpr unsigned RATES[] = {32000, 96000, 22050, 48000, 16000};
        static constexpr unsigned CHANNELS[] = {1, 2, 6, 4, 2};
        const std::string sink = "talvenor_soak_" + std::to_string(step / 4);
        switch (step % 4) {
        case 0: {
            const auto kind = std::size_t(step / 4) % std::size(RATES);
            std::string module =
                server().pactl({"load-module", "module-null-sink", "sink_name=" + sink, "format=float32le",
                                "rate=" + std::to_string(RATES[kind]), "channels=" + std::to_string(CHANNELS[kind])});
            module.erase(module.find_last_not_of('\n') + 1);
            soakModule = module;
            setDefaultSink(sink);
            break;
        }
        case 1: setDefaultSink("talvenor_headset"); break;
        case 2: setDefaultSink(sink); break;
        default: server().pactl({"unload-module", soakModule}); break;
        }
    }

    std::string soakModule;
};

TEST_F(CaptureSoak, FramesStayWholeAndOnTimeWhileOutputsComeAndGo)
{
    TALVENOR_SOAK_LENGTH(length);
    test_support::HostSocket host;
    test_support::ChildProcess helper(TALVENOR_HELPER, {"talvenor-helper", host.path()}, server().environment());
    ASSERT_TRUE(host.accept(10s));

    const auto start = Clock::now();
    const auto end = start + length;
    const auto quietFrom = end - std::min<Clock::duration>(length / 5, 15s);
    std::atomic<bool> changing{true};
    std::atomic<int> changes{0};
    struct {
        platform::util::Mutex lock;
        std::string text GUARDED_BY(lock);
    } changeProblem;
    std::thread changer([&] {
        for (int step = 0; changing; ++step) {
            std::this_thread::sleep_for(2500ms);
            if (!changing) break;
            try {
                changeOutputs(step);
                ++changes;
            } catch (const std::exception& error) {
                platform::util::MutexLock hold(changeProblem.lock);
                changeProblem.text = error.what();
                return;
            }
        }
    });

    soak_test::MemoryTrace memory(helper.pid(), soak_test::warmUpOf(length));
    std::vector<Stretch> stretches;
    long frames = 0, misshapen = 0, framesBeforeListening = 0;
    std::vector<std::string> otherStatuses;
    while (Clock::now() < end) {
        if (changing && Clock::now() >= quietFrom) {
            changing = false;
            changer.join();
        }
        memory.sample();
        const auto frame = host.readFrame(500ms);
        const auto now = Clock::now();
        if (!frame) {
            if (host.sawEof()) break;
            continue;
        }
        if (frame->kind == 0) {
            ++frames;
            misshapen += frame->length != 4800 || frame->payload.size() != 4800;
            if (stretches.empty()) {
                ++framesBeforeListening;
                continue;
            }
            auto& stretch = stretches.back();
            if (!stretch.firstFrame) stretch.firstFrame = now;
            ++stretch.frames;
        } else {
            const auto message = frame->message();
            if (message.value("type", "") == "listening") {
                stretches.push_back({now, message.value("device", ""), std::nullopt, 0});
            } else {
                otherStatuses.push_back(message.dump());
            }
        }
    }
    if (changing) {
        changing = false;
        changer.join();
    }
    const auto stopped = Clock::now();
    ASSERT_FALSE(helper.wait(0ms)) << "the helper ended during the soak";
    {
        platform::util::MutexLock hold(changeProblem.lock);
        EXPECT_EQ(changeProblem.text, "");
    }

    // Per stretch: what its samples fall short of the time it lasted
    // (after its first frame, less the frame stop drops), and the restart
    // before it (from "listening" to the first frame, less one frame's
    // filling time).
    double steadyLoss = 0, restartGaps = 0, worstGap = 0;
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        const auto& stretch = stretches[i];
        const auto over = i + 1 < stretches.size() ? stretches[i + 1].listening : stopped;
        SCOPED_TRACE("stretch " + std::to_string(i) + " on " + stretch.device + ", " +
                     std::to_string(seconds(over - stretch.listening)) + " s");
        if (!stretch.firstFrame) {
            EXPECT_LT(over - stretch.listening, 3s) << "no frame in a long stretch: the capture did not resume";
            restartGaps += seconds(over - stretch.listening) * OUTPUT_RATE;
            continue;
        }
        const double lasted = seconds(over - *stretch.firstFrame) * OUTPUT_RATE;
        const double received = double(stretch.frames - 1) * FRAME_SAMPLES;
        const double loss = std::max(0.0, lasted - received - FRAME_SAMPLES);
        EXPECT_LE(loss, STRETCH_TOLERANCE_SAMPLES) << "samples lost while the capture ran";
        steadyLoss += loss;
        const double gap =
            std::max(0.0, seconds(*stretch.firstFrame - stretch.listening) * OUTPUT_RATE - FRAME_SAMPLES);
        restartGaps += gap;
        worstGap = std::max(worstGap, gap);
        std::printf("stretch %zu on %s: %.1f s, restart gap %ld samples, lost while running %ld\n", i,
                    stretch.device.c_str(), seconds(over - stretch.listening), std::lround(gap), std::lround(loss));
    }
    const double expected = stretches.empty() ? 0 : seconds(stopped - stretches.front().listening) * OUTPUT_RATE;

    EXPECT_EQ(misshapen, 0);
    EXPECT_EQ(framesBeforeListening, 0);
    EXPECT_TRUE(otherStatuses.empty()) << otherStatuses.front();
    EXPECT_GE(stretches.size(), std::size_t(changes) / 2 + 1) << "changes of the default output were not followed";

    // Once quiet, exactly one capture stream, on the default sink's monitor.
    const auto streams = captureStreams();
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(sourceName(streams[0]["source"]), server().defaultSink() + ".monitor");

    EXPECT_LE(memory.growth(), soak_test::FLAT_MEMORY_SLACK_KIB)
        << "resident memory " << memory.afterWarmUp() << " KiB after warm-up, " << memory.atEnd() << " KiB at the end";
    const auto slope = memory.growthPerMinute();
    ASSERT_TRUE(slope) << "fewer than two memory samples after warm-up: " << memory.afterWarmUpText();
    EXPECT_LE(*slope, soak_test::STEADY_GROWTH_LIMIT_KIB_PER_MINUTE)
        << "resident memory grows steadily; KiB@seconds after warm-up: " << memory.afterWarmUpText();

    report("seconds", std::to_string(seconds(stopped - start)));
    report("output_changes", std::to_string(changes.load()));
    report("restarts", std::to_string(stretches.size() - 1));
    report("frames", std::to_string(frames));
    report("samples_expected", std::to_string(std::lround(expected)));
    report("samples_received", std::to_string(frames * FRAME_SAMPLES));
    report("samples_lost_while_running", std::to_string(std::lround(steadyLoss)));
    report("samples_lost_at_restarts",
           std::to_string(std::lround(restartGaps)) + " (longest " + std::to_string(std::lround(worstGap)) + ")");
    report("rss_kib_start_warm_end", std::to_string(memory.atStart()) + " " + std::to_string(memory.afterWarmUp()) +
                                         " " + std::to_string(memory.atEnd()));
    report("rss_growth_kib_per_minute", std::to_string(*slope));
}

}  // namespace
