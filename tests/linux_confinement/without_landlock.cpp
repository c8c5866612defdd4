// Runs a program as on a kernel without Landlock: a seccomp filter answers
// Landlock's three calls with ENOSYS, as such a kernel does, and the program
// is started under it. Usage: without_landlock PROGRAM [ARGUMENT...]

#include <seccomp.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

int main(int argc, char** argv)
{
    if (argc < 2) return 127;
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    if (filter == nullptr) return 126;
    for (const char* call : {"landlock_create_ruleset", "landlock_add_rule", "landlock_restrict_self"}) {
        if (seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), seccomp_syscall_resolve_name(call), 0) != 0) return 126;
    }
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || seccomp_load(filter) != 0) return 126;
    seccomp_release(filter);
    ::execv(argv[1], argv + 1);
    return 127;
}
