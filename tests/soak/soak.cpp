#include "tests/soak/soak.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <ratio>
#include <string>

namespace soak_test {

std::optional<std::chrono::seconds> soakLength()
{
    const char* text = std::getenv("TALVENOR_SOAK_SECONDS");
    if (text == nullptr || *text == '\0') return std::nullopt;
    return std::chrono::seconds(std::max(10L, std::atol(text)));
}

Clock::duration warmUpOf(std::chrono::seconds length)
{
    return std::min<Clock::duration>(length / 4, std::chrono::seconds(30));
}

std::optional<long> residentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string field;
    while (status >> field) {
        if (field == "VmRSS:") {
            long kib = 0;
            if (status >> kib) return kib;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

MemoryTrace::MemoryTrace(pid_t pid, Clock::duration warmUp) : pid_(pid), warmUp_(warmUp) { sample(); }

void MemoryTrace::sample()
{
    const auto now = Clock::now();
    if (!samples_.empty() && now - samples_.back().time < std::chrono::seconds(1)) return;
    if (const auto kib = residentKiB(pid_)) samples_.push_back({now, *kib});
}

long MemoryTrace::atStart() const { return samples_.empty() ? 0 : samples_.front().kib; }

long MemoryTrace::afterWarmUp() const
{
    long most = 0;
    for (const auto& sample : samples_) {
        if (sample.time - start_ <= warmUp_) most = std::max(most, sample.kib);
    }
    return most;
}

long MemoryTrace::atEnd() const
{
    if (samples_.empty()) return 0;
    long least = samples_.back().kib;
    for (std::size_t i = samples_.size() > 5 ? samples_.size() - 5 : 0; i < samples_.size(); ++i) {
        least = std::min(least, samples_[i].kib);
    }
    return least;
}

double MemoryTrace::growthPerMinute() const
{
    // Least squares over (minutes since start, KiB), in doubles: a few
    // hundred samples at most.
    double count = 0, sumX = 0, sumY = 0, sumXX = 0, sumXY = 0;
    for (const auto& sample : samples_) {
        if (sample.time - start_ <= warmUp_) continue;
        const double x = std::chrono::duration<double, std::ratio<60>>(sample.time - start_).count();
        const double y = static_cast<double>(sample.kib);
        count += 1;
        sumX += x;
        sumY += y;
        sumXX += x * x;
        sumXY += x * y;
    }
    const double spread = count * sumXX - sumX * sumX;
    if (count < 2 || spread <= 0) return 0;
    return (count * sumXY - sumX * sumY) / spread;
}

std::string MemoryTrace::afterWarmUpText() const
{
    std::string text;
    for (const auto& sample : samples_) {
        if (sample.time - start_ <= warmUp_) continue;
        if (!text.empty()) text += ' ';
        text += std::to_string(sample.kib) + "@" +
                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(sample.time - start_).count());
    }
    return text;
}

void report(const std::string& name, const std::string& value)
{
    std::printf("[soak] %s: %s\n", name.c_str(), value.c_str());
    std::fflush(stdout);
    ::testing::Test::RecordProperty(name, value);
}

}  // namespace soak_test
