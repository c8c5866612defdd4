#include "platform/linux/confinement/seccomp_filter.h"

#include <fcntl.h>
#include <seccomp.h>
#include <sys/socket.h>

#include <cerrno>

namespace platform::confinement {
namespace {

// Calls no mode makes.
constexpr const char* DENIED_CALLS[] = {"execve", "execveat", "uselib", "ptrace", "process_vm_writev",
                                        "process_vm_readv",
                                        // kernel modules
                                        "init_module", "finit_module", "delete_module",
                                        // mounts
                                        "mount", "umount2", "move_mount", "fsopen", "fsconfig", "fsmount", "fspick",
                                        "open_tree", "mount_setattr", "pivot_root",
                                        // key rings
                                        "add_key", "request_key", "keyctl"};

// Where Landlock does not guard the files, calls that create, rename,
// remove or link them are refused as a folder without write permission
// refuses them, which libraries already expect.
constexpr const char* FILE_CHANGING_CALLS[] = {"creat",     "rmdir",     "unlink",  "unlinkat", "rename",
                                               "renameat",  "renameat2", "link",    "linkat",   "symlink",
                                               "symlinkat", "mknod",     "mknodat", "truncate"};

// Flags of open and openat that write, create or empty a file.
constexpr unsigned WRITING_OPEN_FLAGS[] = {O_WRONLY, O_RDWR, O_CREAT, O_TRUNC};

// A test of one argument of a call, built as a plain C++ value (the
// library's own macros use C compound literals).
scmp_arg_cmp argumentTest(unsigned argument, scmp_compare compare, scmp_datum_t value, scmp_datum_t mask = 0)
{
    scmp_arg_cmp test{};
    test.arg = argument;
    test.op = compare;
    // A masked test compares (argument & mask) with the value.
    test.datum_a = compare == SCMP_CMP_MASKED_EQ ? mask : value;
    test.datum_b = compare == SCMP_CMP_MASKED_EQ ? value : 0;
    return test;
}

bool denyCall(scmp_filter_ctx filter, const char* name, int error)
{
    const int call = seccomp_syscall_resolve_name(name);
    if (call == __NR_SCMP_ERROR) return true;  // unknown on this architecture
    return seccomp_rule_add(filter, SCMP_ACT_ERRNO(error), call, 0) == 0;
}

bool denyFileChanges(scmp_filter_ctx filter)
{
    bool added = true;
    for (const char* name : FILE_CHANGING_CALLS) added = denyCall(filter, name, EACCES) && added;
    // The kernel answers EEXIST for a folder that exists before it asks
    // whether one may be made, and libraries that make sure their folder
    // exists (the sound-server client its runtime folder) rely on that; a
    // folder that does not exist is not made either way.
    added = denyCall(filter, "mkdir", EEXIST) && denyCall(filter, "mkdirat", EEXIST) && added;
    // openat2's flags are out of the filter's reach; the C library falls
    // back to openat when the kernel lacks it.
    added = denyCall(filter, "openat2", ENOSYS) && added;
    for (const unsigned flag : WRITING_OPEN_FLAGS) {
        added = seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), SCMP_SYS(open), 1,
                                 argumentTest(1, SCMP_CMP_MASKED_EQ, flag, flag)) == 0 &&
                seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), SCMP_SYS(openat), 1,
                                 argumentTest(2, SCMP_CMP_MASKED_EQ, flag, flag)) == 0 &&
                added;
    }
    return added;
}

bool denyNetworkSockets(scmp_filter_ctx filter, bool allowInternet)
{
    bool added = seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(socket), 1,
                                  argumentTest(0, SCMP_CMP_EQ, AF_PACKET)) == 0;
    if (allowInternet) return added;
    for (const int family : {AF_INET, AF_INET6}) {
        added = seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(socket), 1,
                                 argumentTest(0, SCMP_CMP_EQ, static_cast<scmp_datum_t>(family))) == 0 &&
                added;
    }
    return added;
}

}  // namespace

bool installSeccompFilter(const Allowance& allowance, bool filesGuarded)
{
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    if (filter == nullptr) return false;
    bool built = seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1) == 0;
    for (const char* name : DENIED_CALLS) built = denyCall(filter, name, EPERM) && built;
    if (!filesGuarded) built = denyFileChanges(filter) && built;
    built = denyNetworkSockets(filter, allowance.networkSockets) && built;
    // A filter missing a rule is still loaded: it refuses the rest.
    const bool loaded = seccomp_load(filter) == 0;
    seccomp_release(filter);
    return built && loaded;
}

}  // namespace platform::confinement
