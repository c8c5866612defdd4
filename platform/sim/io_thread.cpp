// The audio IO thread of a running simulated IO proc.

#include <chrono>

#include "platform/sim/sim_world.h"

namespace platform::sim {

IOThread::IOThread(platform::AudioDeviceIOBlock block, const Device& format)
    : ioBlock(std::move(block)), deviceFormat(format), ioThread([this] { run(); })
{}

IOThread::~IOThread()
{
    {
        platform::util::MutexLock lock(mutex);
        stopping = true;
    }
    wake.notifyAll();
    ioThread.join();
}

bool IOThread::deliver(const platform::AudioBufferList& list)
{
    bool done = false;  // set on the IO thread, under mutex
    platform::util::MutexLock lock(mutex);
    if (stopping) return false;
    work.push_back([&] {
        platform::AudioTimeStamp now{};
        ioBlock(&now, &list, &now, nullptr, &now);
    });
    wake.notifyAll();
    // The job runs on the IO thread; wait until it reports back.
    work.push_back([&] {
        platform::util::MutexLock doneLock(mutex);
        done = true;
        wake.notifyAll();
    });
    while (!done && !stopping) wake.wait(lock);
    return done;
}

void IOThread::run()
{
    const bool generating = scenarioGenerates();
    auto next = std::chrono::steady_clock::now();
    platform::util::MutexLock lock(mutex);
    while (true) {
        if (generating) {
            next += scenarioCycleTime(deviceFormat);
            bool due = false;
            while (!stopping && !due) due = !wake.waitUntil(lock, next);
        } else {
            while (!stopping && work.empty()) wake.wait(lock);
        }
        if (stopping) return;
        lock.unlock();
        if (generating) {
            generateCycle();
        }
        lock.lock();
        while (!work.empty()) {
            auto job = std::move(work.front());
            work.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }
}

void IOThread::generateCycle()
{
    const std::uint32_t frames = scenarioPeriod();
    std::vector<std::vector<float>> channels;
    fillScenarioCycle(deviceFormat, channels, frames);
    std::vector<float> interleaved;
    std::vector<platform::AudioBuffer> buffers;
    if (deviceFormat.planar) {
        for (auto& channel : channels) buffers.push_back({1, frames * 4, channel.data()});
    } else {
        interleaved.resize(std::size_t(frames) * deviceFormat.channels);
        for (std::uint32_t i = 0; i < frames; ++i) {
            for (std::uint32_t c = 0; c < deviceFormat.channels; ++c) {
                interleaved[i * deviceFormat.channels + c] = channels[c][i];
            }
        }
        buffers.push_back(
            {deviceFormat.channels, static_cast<std::uint32_t>(interleaved.size() * 4), interleaved.data()});
    }
    platform::AudioBufferList list{static_cast<std::uint32_t>(buffers.size()), buffers.data()};
    platform::AudioTimeStamp now{};
    ioBlock(&now, &list, &now, nullptr, &now);
    afterScenarioCycle();
}

}  // namespace platform::sim
