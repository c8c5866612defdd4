#pragma once
// Reaches into SystemAudioTap's resampler for tests and benchmarks.

#include "capture/system_audio_tap.h"

struct SystemAudioTapProbe {
    static void take(SystemAudioTap& tap, const platform::AudioBufferList& list, std::int64_t channels, bool planar)
    {
        tap.take(&list, channels, planar);
    }
    static void setRatio(SystemAudioTap& tap, double ratio) { tap.ratio = ratio; }
    static double ratio(const SystemAudioTap& tap) { return tap.ratio; }
    static double weight(const SystemAudioTap& tap) { return tap.weight; }
    static double sum(const SystemAudioTap& tap) { return tap.sum; }
    static std::int64_t filled(const SystemAudioTap& tap) { return tap.filled; }
    static platform::AudioObjectID tapID(const SystemAudioTap& tap) { return tap.tap; }
    static platform::AudioObjectID aggregate(const SystemAudioTap& tap) { return tap.aggregate; }
    static bool hasProc(const SystemAudioTap& tap) { return tap.proc != nullptr; }
    // The samples written so far into the frame under construction.
    static std::vector<std::int16_t> pending(const SystemAudioTap& tap)
    {
        return {tap.frame.begin(), tap.frame.begin() + tap.filled};
    }
};
