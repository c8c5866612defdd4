// The process's confinement, in the order that lets every step work where
// the one before it failed: no new privileges (which the other two need
// unprivileged), Landlock on every thread, then the seccomp filter, which
// covers every thread at once.

#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/confinement.h"
#include "platform/linux/confinement/allowance.h"
#include "platform/linux/confinement/every_thread.h"
#include "platform/linux/confinement/landlock_ruleset.h"
#include "platform/linux/confinement/seccomp_filter.h"

namespace platform {

void confineProcess(Confinement moment)
{
#ifdef TALVENOR_SANITIZED
    // A sanitized test build reports through what the confinement refuses:
    // its suppression files, a symbolizer program, ptrace to stop every
    // thread for the leak check at exit. Its answers are checked
    // unconfined; the confinement is checked in the plain build.
    (void)moment;
#else
    const auto allowance = confinement::allowanceFor(moment);
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    // Without Landlock (a kernel that lacks it or has it switched off, or
    // the watcher) the seccomp filter keeps files from being written.
    bool filesGuarded = false;
    if (const long abi = confinement::landlockAbi(); allowance.landlock && abi > 0) {
        if (const int ruleset = confinement::makeRuleset(allowance, abi); ruleset >= 0) {
            // The other threads first: once this one is confined, its signals
            // may no longer reach threads outside its domain. A thread not
            // reached (one that keeps signals blocked) leaves the files to the
            // seccomp filter, which covers every thread.
            const bool othersRestricted = confinement::restrictOtherThreads(ruleset);
            filesGuarded = ::syscall(SYS_landlock_restrict_self, ruleset, 0) == 0 && othersRestricted;
            ::close(ruleset);
        }
    }
    confinement::installSeccompFilter(allowance, filesGuarded);
#endif
}

}  // namespace platform
