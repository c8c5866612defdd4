// The audio IO thread of a running simulated IO proc.

#include <chrono>

#include "platform/sim/sim_world.h"

namespace platform::sim {

IOThread::IOThread(platform::AudioDeviceIOBlock block, const Device& format)
    : block_(std::move(block)), format_(format), thread_([this] { run(); })
{}

IOThread::~IOThread()
{
    {
        platform::util::MutexLock lock(mutex_);
        stopping_ = true;
    }
    wake_.notifyAll();
    thread_.join();
}

bool IOThread::deliver(const platform::AudioBufferList& list)
{
    bool done = false;  // set on the IO thread, under mutex_
    platform::util::MutexLock lock(mutex_);
    if (stopping_) return false;
    work_.push_back([&] {
        platform::AudioTimeStamp now{};
        block_(&now, &list, &now, nullptr, &now);
    });
    wake_.notifyAll();
    // The job runs on the IO thread; wait until it reports back.
    work_.push_back([&] {
        platform::util::MutexLock doneLock(mutex_);
        done = true;
        wake_.notifyAll();
    });
    while (!done && !stopping_) wake_.wait(lock);
    return done;
}

void IOThread::run()
{
    const bool generating = scenarioGenerates();
    auto next = std::chrono::steady_clock::now();
    platform::util::MutexLock lock(mutex_);
    while (true) {
        if (generating) {
            next += scenarioCycleTime(format_);
            bool due = false;
            while (!stopping_ && !due) due = !wake_.waitUntil(lock, next);
        } else {
            while (!stopping_ && work_.empty()) wake_.wait(lock);
        }
        if (stopping_) return;
        lock.unlock();
        if (generating) {
            generateCycle();
        }
        lock.lock();
        while (!work_.empty()) {
            auto job = std::move(work_.front());
            work_.pop_front();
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
    fillScenarioCycle(format_, channels, frames);
    std::vector<float> interleaved;
    std::vector<platform::AudioBuffer> buffers;
    if (format_.planar) {
        for (auto& channel : channels) buffers.push_back({1, frames * 4, channel.data()});
    } else {
        interleaved.resize(std::size_t(frames) * format_.channels);
        for (std::uint32_t i = 0; i < frames; ++i) {
            for (std::uint32_t c = 0; c < format_.channels; ++c) interleaved[i * format_.channels + c] = channels[c][i];
        }
        buffers.push_back({format_.channels, static_cast<std::uint32_t>(interleaved.size() * 4), interleaved.data()});
    }
    platform::AudioBufferList list{static_cast<std::uint32_t>(buffers.size()), buffers.data()};
    platform::AudioTimeStamp now{};
    block_(&now, &list, &now, nullptr, &now);
    afterScenarioCycle();
}

}  // namespace platform::sim
