#pragma once
// What the helper uses of the kernel's Landlock interface: the three calls,
// the ruleset description and the access rights, each with the ABI version
// that brought it. Debian's kernel headers may predate the later versions,
// so the values are spelled out here.

#include <cstdint>

namespace platform::confinement::landlock {

// landlock_create_ruleset with this flag and no ruleset returns the ABI.
constexpr std::uint32_t CREATE_RULESET_VERSION = 1U << 0;

struct RulesetAttributes {
    std::uint64_t handledAccessFs;
    std::uint64_t handledAccessNet;  // ABI 4
    std::uint64_t scoped;            // ABI 6
};

constexpr int RULE_PATH_BENEATH = 1;
constexpr int RULE_NET_PORT = 2;  // ABI 4

struct __attribute__((packed)) PathBeneathAttributes {
    std::uint64_t allowedAccess;
    std::int32_t parentFd;
};

struct NetPortAttributes {
    std::uint64_t allowedAccess;
    std::uint64_t port;
};

// File system rights. Those on the first two lines apply to files too; the
// others only to folders.
constexpr std::uint64_t FS_EXECUTE = 1ULL << 0;
constexpr std::uint64_t FS_WRITE_FILE = 1ULL << 1;
constexpr std::uint64_t FS_READ_FILE = 1ULL << 2;
constexpr std::uint64_t FS_READ_DIR = 1ULL << 3;
constexpr std::uint64_t FS_REMOVE_DIR = 1ULL << 4;
constexpr std::uint64_t FS_REMOVE_FILE = 1ULL << 5;
constexpr std::uint64_t FS_MAKE_CHAR = 1ULL << 6;
constexpr std::uint64_t FS_MAKE_DIR = 1ULL << 7;
constexpr std::uint64_t FS_MAKE_REG = 1ULL << 8;
constexpr std::uint64_t FS_MAKE_SOCK = 1ULL << 9;
constexpr std::uint64_t FS_MAKE_FIFO = 1ULL << 10;
constexpr std::uint64_t FS_MAKE_BLOCK = 1ULL << 11;
constexpr std::uint64_t FS_MAKE_SYM = 1ULL << 12;
constexpr std::uint64_t FS_REFER = 1ULL << 13;      // ABI 2
constexpr std::uint64_t FS_TRUNCATE = 1ULL << 14;   // ABI 3
constexpr std::uint64_t FS_IOCTL_DEV = 1ULL << 15;  // ABI 5

// The rights a rule on a file (not a folder) may grant.
constexpr std::uint64_t FS_FILE_RIGHTS = FS_EXECUTE | FS_WRITE_FILE | FS_READ_FILE | FS_TRUNCATE | FS_IOCTL_DEV;

constexpr std::uint64_t NET_BIND_TCP = 1ULL << 0;     // ABI 4
constexpr std::uint64_t NET_CONNECT_TCP = 1ULL << 1;  // ABI 4

constexpr std::uint64_t SCOPE_ABSTRACT_UNIX_SOCKET = 1ULL << 0;  // ABI 6
constexpr std::uint64_t SCOPE_SIGNAL = 1ULL << 1;                // ABI 6

// Every file system right the given ABI knows.
constexpr std::uint64_t fsRightsOf(long abi)
{
    std::uint64_t rights = (FS_MAKE_SYM << 1) - 1;
    if (abi >= 2) rights |= FS_REFER;
    if (abi >= 3) rights |= FS_TRUNCATE;
    if (abi >= 5) rights |= FS_IOCTL_DEV;
    return rights;
}

}  // namespace platform::confinement::landlock
