#include "tools/host/wav_writer.h"

#include <cerrno>
#include <cstring>
#include <limits>

namespace host {

namespace {

constexpr std::uint32_t kRate = 24000;
constexpr std::uint16_t kChannels = 1;
constexpr std::uint16_t kBits = 16;
constexpr std::uint32_t kHeaderBytes = 44;
// The RIFF sizes are 32-bit: stop adding samples before they overflow.
constexpr std::uint64_t kMaxDataBytes = std::numeric_limits<std::uint32_t>::max() - kHeaderBytes;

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

WavWriter::WavWriter(const std::string& path) : file_(std::fopen(path.c_str(), "wb"))
{
    if (file_ == nullptr) {
        error_ = std::strerror(errno);
        return;
    }
    writeHeader();
}

WavWriter::~WavWriter()
{
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

void WavWriter::fail()
{
    if (error_.empty()) {
        error_ = std::strerror(errno);
    }
}

void WavWriter::writeHeader()
{
    std::uint8_t header[kHeaderBytes];
    std::memcpy(header, "RIFF", 4);
    put32(header + 4, std::uint32_t(36 + dataBytes_));
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(header + 16, 16);
    put16(header + 20, 1);  // integer PCM
    put16(header + 22, kChannels);
    put32(header + 24, kRate);
    put32(header + 28, kRate * kChannels * kBits / 8);
    put16(header + 32, kChannels * kBits / 8);
    put16(header + 34, kBits);
    std::memcpy(header + 36, "data", 4);
    put32(header + 40, std::uint32_t(dataBytes_));
    if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(header, 1, sizeof header, file_) != sizeof header) {
        fail();
    }
}

void WavWriter::append(const std::uint8_t* samples, std::size_t bytes)
{
    if (!ok() || dataBytes_ + bytes > kMaxDataBytes) {
        return;
    }
    if (std::fwrite(samples, 1, bytes, file_) != bytes) {
        fail();
        return;
    }
    dataBytes_ += bytes;
}

bool WavWriter::finish()
{
    if (file_ == nullptr) {
        return false;
    }
    writeHeader();
    if (std::fclose(file_) != 0) {
        fail();
    }
    file_ = nullptr;
    return error_.empty();
}

}  // namespace host
