#pragma once
// How every entry point of the backend begins: the client library must be
// loaded, the arguments must pass, and the work runs with the loop's lock
// held, on the object it names.
//
// A refusal is the status the arguments alone earn (SUCCESS when they pass).
// It is worked out by the caller before anything touches the session, so a
// refused call starts no client thread, and it counts only once the library
// is known to be there: a missing library is always LIBRARY_MISSING.

#include "platform/linux/pulse/libpulse.h"
#include "platform/linux/pulse/objects.h"
#include "platform/linux/pulse/session.h"
#include "platform/linux/pulse/status_codes.h"

namespace platform::pulse {

// The refusal of arguments that all pass.
constexpr OSStatus NOT_REFUSED = SUCCESS;

// The refusal of arguments that pass only when valid holds.
constexpr OSStatus invalidUnless(bool valid) { return valid ? NOT_REFUSED : failureStatus(PA_ERR_INVALID); }

// call() once the library is loaded and the arguments passed, without the
// loop's lock: for answers that need no server.
template <typename Call>
OSStatus loadedCall(OSStatus refusal, Call call)
{
    if (!libpulse::available()) return LIBRARY_MISSING;
    if (refusal != NOT_REFUSED) return refusal;
    return call();
}

// call(session) with the loop's lock held, once the library is loaded and
// the arguments passed.
template <typename Call>
OSStatus lockedCall(OSStatus refusal, Call call)
{
    return loadedCall(refusal, [&] {
        SessionLock lock;
        return call(lock.session());
    });
}

// call(session, object) with the loop's lock held, on the backend object
// find(objects) names; PA_ERR_NOENTITY when it names none.
template <typename Find, typename Call>
OSStatus objectCall(OSStatus refusal, Find find, Call call)
{
    return lockedCall(refusal, [&](Session& session) REQUIRES(loopLock) {
        auto* const object = find(Objects::shared());
        return object != nullptr ? call(session, *object) : failureStatus(PA_ERR_NOENTITY);
    });
}

}  // namespace platform::pulse
