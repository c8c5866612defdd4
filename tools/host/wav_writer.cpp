#include "tools/host/wav_writer.h"

#include <cerrno>
#include <cstring>
#include <limits>

namespace host {

namespace {

constexpr std::uint16_t CHANNELS = 1;
constexpr std::uint16_t BITS = 16;
constexpr std::uint32_t HEADER_BYTES = 44;
// The RIFF sizes are 32-bit: stop adding samples before they overflow.
constexpr std::uint64_t MAX_DATA_BYTES = std::numeric_limits<std::uint32_t>::max() - HEADER_BYTES;

void put32(std::uint8_t* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        at[i] = std::uint8_t(value >> (8 * i));
    }
}

void put16(std::uint8_t* at, std::uint16_t value)
{
    at[0] = std::uint8_t(value);
    at[1] = std::uint8_t(value >> 8);
}

}  // namespace

WavWriter::WavWriter(const std::string& path) : file(std::fopen(path.c_str(), "wb"))
{
    if (file == nullptr) {
        failure = std::strerror(errno);
        return;
    }
    writeHeader();
}

WavWriter::~WavWriter()
{
    if (file != nullptr) {
        std::fclose(file);
    }
}

void WavWriter::fail()
{
    if (failure.empty()) {
        failure = std::strerror(errno);
    }
}

void WavWriter::writeHeader()
{
    std::uint8_t header[HEADER_BYTES];
    std::memcpy(header, "RIFF", 4);
    put32(header + 4, std::uint32_t(36 + dataBytes));
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(header + 16, 16);
    put16(header + 20, 1);  // integer PCM
    put16(header + 22, CHANNELS);
    put32(header + 24, WAV_RATE);
    put32(header + 28, WAV_RATE * CHANNELS * BITS / 8);
    put16(header + 32, CHANNELS * BITS / 8);
    put16(header + 34, BITS);
    std::memcpy(header + 36, "data", 4);
    put32(header + 40, std::uint32_t(dataBytes));
    if (std::fseek(file, 0, SEEK_SET) != 0 || std::fwrite(header, 1, sizeof header, file) != sizeof header) {
        fail();
    }
}

void WavWriter::append(const std::uint8_t* samples, std::size_t bytes)
{
    if (!ok() || dataBytes + bytes > MAX_DATA_BYTES) {
        return;
    }
    if (std::fwrite(samples, 1, bytes, file) != bytes) {
        fail();
        return;
    }
    dataBytes += bytes;
}

bool WavWriter::finish()
{
    if (file == nullptr) {
        return false;
    }
    writeHeader();
    if (std::fclose(file) != 0) {
        fail();
    }
    file = nullptr;
    return failure.empty();
}

}  // namespace host
