#pragma once
// A 24 kHz mono 16-bit PCM WAV file, written as the samples arrive. The
// header's sizes are filled in when the file is finished.

#include <cstdint>
#include <cstdio>
#include <string>

namespace host {

// Samples a second: the rate of the PCM the helper sends.
inline constexpr std::uint32_t WAV_RATE = 24000;

class WavWriter {
public:
    // Opens (creates or truncates) the file; error() says why when it fails.
    explicit WavWriter(const std::string& path);
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool ok() const { return file != nullptr && failure.empty(); }
    const std::string& error() const { return failure; }

    // Little-endian 16-bit samples, as they travel on the link.
    void append(const std::uint8_t* samples, std::size_t bytes);
    bool finish();  // writes the final sizes and closes the file
    std::uint64_t sampleCount() const { return dataBytes / 2; }
    double seconds() const { return double(sampleCount()) / WAV_RATE; }

private:
    void writeHeader();
    void fail();

    std::FILE* file = nullptr;
    std::string failure;
    std::uint64_t dataBytes = 0;
};

}  // namespace host
