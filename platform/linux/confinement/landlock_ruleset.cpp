#include "platform/linux/confinement/landlock_ruleset.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/linux/confinement/landlock_abi.h"

namespace platform::confinement {
namespace {

std::uint64_t rightsOf(Access access, long abi)
{
    using namespace landlock;
    const std::uint64_t read = FS_READ_FILE | FS_READ_DIR;
    switch (access) {
    case Access::Read: return read;
    case Access::ReadDevice: return read | (abi >= 5 ? FS_IOCTL_DEV : 0);
    case Access::ReadWrite: return read | FS_WRITE_FILE | (abi >= 3 ? FS_TRUNCATE : 0);
    }
    return 0;
}

// A missing path is no error: each mode lists the places its libraries
// may look, and a machine has only some of them.
void addPath(int ruleset, const PathGrant& grant, long abi)
{
    const int fd = ::open(grant.path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return;
    struct stat status {};
    landlock::PathBeneathAttributes rule{rightsOf(grant.access, abi), fd};
    if (::fstat(fd, &status) == 0 && !S_ISDIR(status.st_mode)) rule.allowedAccess &= landlock::FS_FILE_RIGHTS;
    ::syscall(SYS_landlock_add_rule, ruleset, landlock::RULE_PATH_BENEATH, &rule, 0);
    ::close(fd);
}

}  // namespace

long landlockAbi()
{
    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, landlock::CREATE_RULESET_VERSION);
    return abi < 0 ? 0 : abi;
}

int makeRuleset(const Allowance& allowance, long abi)
{
    using namespace landlock;
    RulesetAttributes attributes{};
    attributes.handledAccessFs = fsRightsOf(abi);
    if (abi >= 4) attributes.handledAccessNet = NET_BIND_TCP | NET_CONNECT_TCP;
    if (abi >= 6) attributes.scoped = SCOPE_SIGNAL | (allowance.abstractSockets ? 0 : SCOPE_ABSTRACT_UNIX_SOCKET);
    // A kernel before ABI 4 reads only the first field; the others are zero
    // then, which it accepts.
    const int ruleset = static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0));
    if (ruleset < 0) return -1;
    for (const auto& grant : allowance.paths) addPath(ruleset, grant, abi);
    if (abi >= 4) {
        for (const std::uint16_t port : allowance.tcpPorts) {
            NetPortAttributes rule{NET_CONNECT_TCP, port};
            ::syscall(SYS_landlock_add_rule, ruleset, RULE_NET_PORT, &rule, 0);
        }
    }
    return ruleset;
}

}  // namespace platform::confinement
