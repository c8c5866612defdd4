#pragma once
// What the soak tests share: their length, set by TALVENOR_SOAK_SECONDS
// (scripts/test-soak.sh; without it they are skipped), the resident memory of the
// process under test over the soak, and the figures they report.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace soak_test {

using Clock = std::chrono::steady_clock;

// The soak's length, or nothing when TALVENOR_SOAK_SECONDS is unset.
std::optional<std::chrono::seconds> soakLength();

// The part of a soak after which memory must stay flat: a quarter of it, at
// most thirty seconds.
Clock::duration warmUpOf(std::chrono::seconds length);

// Resident memory (VmRSS) of a process in KiB; nothing once it is gone.
std::optional<long> residentKiB(pid_t pid);

// A process's resident memory sampled over the soak (at most once a second,
// however often sample() is called).
class MemoryTrace {
public:
    MemoryTrace(pid_t pid, Clock::duration warmUp);
    void sample();
    long atStart() const;
    long afterWarmUp() const;  // the most it held during warm-up
    long atEnd() const;        // the least it held over the last five samples
    long growth() const { return atEnd() - afterWarmUp(); }
    // The least-squares slope of the samples after warm-up, in KiB a minute:
    // steady growth shows in it long before it adds up to a jump. Nothing
    // with fewer than two samples after warm-up, where there is no slope to
    // compare with a limit.
    std::optional<double> growthPerMinute() const;
    // The samples after warm-up, "KiB@seconds" apart by spaces, for a
    // failure message.
    std::string afterWarmUpText() const;

private:
    struct Sample {
        Clock::time_point time;
        long kib;
    };
    pid_t watchedPid;
    Clock::time_point startedAt = Clock::now();
    Clock::duration warmUpTime;
    std::vector<Sample> taken;
};

// Growth of resident memory after warm-up that still counts as flat: the
// allocator's pages settling, not a leak (a leak of one frame a second would
// pass it within two minutes).
inline constexpr long FLAT_MEMORY_SLACK_KIB = 512;

// Steady growth after warm-up that still counts as flat, as the samples'
// slope. One host-link frame (4 805 bytes) kept a second is 282 KiB a
// minute. Measured over 70 s soaks: without a leak 39 KiB a minute
// (capture, while outputs change) and 8 (watcher); with a frame's worth
// leaked every tenth PCM frame or every tick, 239 and 300, which the
// jump check above passed.
inline constexpr double STEADY_GROWTH_LIMIT_KIB_PER_MINUTE = 120.0;

// Prints "[soak] name: value" and records it as a test property, so the
// figures appear both in the output and in a CTest/JUnit report.
void report(const std::string& name, const std::string& value);

}  // namespace soak_test

// The soak's length into `length`, or the test is skipped.
#define TALVENOR_SOAK_LENGTH(length) \
    const auto length##Set = soak_test::soakLength(); \
    if (!length##Set) GTEST_SKIP() << "a soak runs only with TALVENOR_SOAK_SECONDS set (scripts/test-soak.sh)"; \
    const std::chrono::seconds length = *length##Set
