// Throughput of the capture's IO-thread work (the downmix and resampler, and
// each completed frame's payload handed to a link) for the input formats a
// sound server hands out, in input frames per second, beside a bare loop that
// only averages the same input.
//
//   build/bench/resampler_bench

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <thread>

#include "capture/mono_resampler.h"
#include "capture/pcm_payload.h"
#include "link/frame.h"
#include "tests/support/helper_link.h"
#include "tests/support/host_socket.h"

using platform::AudioBuffer;
using platform::AudioBufferList;

namespace {

constexpr std::uint32_t FRAMES_PER_CYCLE = 512;  // a typical IO cycle

// A resampler whose frames go, as the tap sends them, over a link to a host
// that reads everything.
class Capture {
public:
    Capture() : link(test_support::connectAsTheHelperDoes(host.path()))
    {
        host.accept();
        drain = std::thread([fd = host.connection()] {
            char sink[65536];
            while (::read(fd, sink, sizeof sink) > 0) {}
        });
    }
    ~Capture()
    {
        link->waitForQueued();
        ::shutdown(host.connection(), SHUT_RDWR);
        drain.join();
    }

    test_support::HostSocket host;
    std::shared_ptr<Link> link;
    MonoResampler resampler{[this](const MonoResampler::Frame& frame) { link->send(KIND_PCM, pcmPayload(frame)); }};
    std::thread drain;
};

std::vector<float> signal(std::size_t count)
{
    std::vector<float> values(count);
    for (std::size_t i = 0; i < count; ++i) values[i] = 0.6f * std::sin(static_cast<float>(i) * 0.0131f);
    return values;
}

void runTake(benchmark::State& state, double inputRate, std::uint32_t channels, bool planar)
{
    Capture capture;
    capture.resampler.setRatio(inputRate / 24000.0);
    std::vector<std::vector<float>> storage;
    std::vector<AudioBuffer> buffers;
    if (planar) {
        for (std::uint32_t c = 0; c < channels; ++c) storage.push_back(signal(FRAMES_PER_CYCLE));
        for (auto& channel : storage) buffers.push_back({1, FRAMES_PER_CYCLE * 4, channel.data()});
    } else {
        storage.push_back(signal(std::size_t(FRAMES_PER_CYCLE) * channels));
        buffers.push_back({channels, FRAMES_PER_CYCLE * channels * 4, storage[0].data()});
    }
    const AudioBufferList list{static_cast<std::uint32_t>(buffers.size()), buffers.data()};
    for (auto _ : state) {
        capture.resampler.take(&list, channels, planar);
    }
    state.SetItemsProcessed(state.iterations() * FRAMES_PER_CYCLE);
}

void BM_Take48kStereoInterleaved(benchmark::State& state) { runTake(state, 48000, 2, false); }
void BM_Take44k1StereoInterleaved(benchmark::State& state) { runTake(state, 44100, 2, false); }
void BM_Take48kStereoPlanar(benchmark::State& state) { runTake(state, 48000, 2, true); }
void BM_Take16kMono(benchmark::State& state) { runTake(state, 16000, 1, false); }

// The reference: average the channels of 48 kHz stereo input into one value
// per frame, with no resampling, conversion or framing.
void BM_BareAverage48kStereo(benchmark::State& state)
{
    const auto input = signal(std::size_t(FRAMES_PER_CYCLE) * 2);
    std::vector<double> output(FRAMES_PER_CYCLE);
    for (auto _ : state) {
        for (std::uint32_t i = 0; i < FRAMES_PER_CYCLE; ++i) {
            output[i] = (0.0f + input[2 * i] + input[2 * i + 1]) / 2.0f;
        }
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * FRAMES_PER_CYCLE);
}

BENCHMARK(BM_BareAverage48kStereo);
BENCHMARK(BM_Take48kStereoInterleaved);
BENCHMARK(BM_Take44k1StereoInterleaved);
BENCHMARK(BM_Take48kStereoPlanar);
BENCHMARK(BM_Take16kMono);

}  // namespace

BENCHMARK_MAIN();
