// The /proc/PID/stat parse of the parent lookup, over arbitrary text and over
// stat lines built around an arbitrary command name.
//
// Raw text: whatever is accepted must be the number written right after
// ") S " following the last ')'. Built lines: "PID (NAME) S PPID rest", where
// NAME is up to 64 bytes of the input (spaces, parentheses, newlines and all,
// as the kernel shows a process's own name), must give back exactly PPID.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/linux/procfs/stat_line.h"

using platform::procfs::parentInStatLine;

namespace {

void check(bool condition)
{
    if (!condition) std::abort();
}

void checkRawText(std::string_view text)
{
    const auto parent = parentInStatLine(text);
    if (!parent) return;
    const auto close = text.rfind(')');
    check(close != std::string_view::npos);
    const std::string_view rest = text.substr(close + 1);
    const std::string number = std::to_string(*parent);
    check(rest.size() >= 3 + number.size() && rest[0] == ' ' && rest[2] == ' ');
    // Leading zeros are read as the same number.
    std::string_view digits = rest.substr(3);
    const bool negative = !digits.empty() && digits[0] == '-';
    if (negative) digits.remove_prefix(1);
    const auto length = digits.find(' ');
    digits = digits.substr(0, length);
    check(!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos);
    const auto significant = digits.find_first_not_of('0');
    const std::string_view value = significant == std::string_view::npos ? "0" : digits.substr(significant);
    check((negative && *parent != 0 ? "-" : "") + std::string(value) == number);
}

void checkBuiltLine(const std::uint8_t* data, std::size_t size)
{
    if (size < 9) return;
    std::uint32_t pid, parent;
    std::memcpy(&pid, data, 4);
    std::memcpy(&parent, data + 4, 4);
    parent &= 0x3FFFFFFF;  // pids are below 2^22 on Linux; stay within int32 either way
    const char state = "RSDZTtWXxKPI"[data[8] % 12];
    const std::size_t nameLength = std::min<std::size_t>(size - 9, 64);
    const std::string name(reinterpret_cast<const char*>(data + 9), nameLength);
    const std::string line = std::to_string(pid) + " (" + name + ") " + state + " " + std::to_string(parent) +
                             " 4242 4242 0 -1 4194560 162 0 0 0 0 0 0 0 20 0 1 0 77 4096 300 18446744073709551615\n";
    const auto read = parentInStatLine(line);
    check(read.has_value() && *read == static_cast<std::int32_t>(parent));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    checkRawText(std::string_view(reinterpret_cast<const char*>(data), size));
    checkBuiltLine(data, size);
    return 0;
}
