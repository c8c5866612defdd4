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

MemoryTrace::MemoryTrace(pid_t pid, Clock::duration warmUp) : watchedPid(pid), warmUpTime(warmUp) { sample(); }

void MemoryTrace::sample()
{
    const auto now = Clock::now();
    if (!taken.empty() && now - taken.back().time < std::chrono::seconds(1)) return;
    if (const auto kib = residentKiB(watchedPid)) taken.push_back({now, *kib});
}

long MemoryTrace::atStart() const { return taken.empty() ? 0 : taken.front().kib; }

long MemoryTrace::afterWarmUp() const
{
    long most = 0;
    for (const auto& sample : taken) {
        if (sample.time - startedAt <= warmUpTime) most = std::max(most, sample.kib);
    }
    return most;
}

long MemoryTrace::atEnd() const
{
    if (taken.empty()) return 0;
    long least = taken.back().kib;
    for (std::size_t i = taken.size() > 5 ? taken.size() - 5 : 0; i < taken.size(); ++i) {
        least = std::min(least, taken[i].kib);
    }
    return least;
}

std::optional<double> MemoryTrace::growthPerMinute() const
{
    // Least squares over (minutes since start, KiB), in doubles: a few
    // hundred samples at most.
    double count = 0, sumX = 0, sumY = 0, sumXX = 0, sumXY = 0;
    for (const auto& sample : taken) {
        if (sample.time - startedAt <= warmUpTime) continue;
        const double x = std::chrono::duration<double, std::ratio<60>>(sample.time - startedAt).count();
        const double y = static_cast<double>(sample.kib);
        count += 1;
        sumX += x;
        sumY += y;
        sumXX += x * x;
        sumXY += x * y;
    }
    const double spread = count * sumXX - sumX * sumX;
    if (count < 2 || spread <= 0) return std::nullopt;
    return (count * sumXY - sumX * sumY) / spread;
}

std::string MemoryTrace::afterWarmUpText() const
{
    std::string text;
    for (const auto& sample : taken) {
        if (sample.time - startedAt <= warmUpTime) continue;
        if (!text.empty()) text += ' ';
        text += std::to_string(sample.kib) + "@" +
                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(sample.time - startedAt).count());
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
