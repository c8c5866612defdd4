#pragma once
// Clang's thread-safety attributes, so the compiler checks which lock guards
// which field (-Wthread-safety). Empty under other compilers, where they are
// notes for the reader only.

#if defined(__clang__)
#define THREAD_ANNOTATION(x) __attribute__((x))
#else
#define THREAD_ANNOTATION(x)
#endif

// A type that is a lock (a mutex, or a library's lock the code takes by call).
#define CAPABILITY(name) THREAD_ANNOTATION(capability(name))
// A type whose objects hold a lock from construction to destruction.
#define SCOPED_CAPABILITY THREAD_ANNOTATION(scoped_lockable)
// A field read and written only while the lock is held.
#define GUARDED_BY(lock) THREAD_ANNOTATION(guarded_by(lock))
// A pointer whose target is read and written only while the lock is held.
#define PT_GUARDED_BY(lock) THREAD_ANNOTATION(pt_guarded_by(lock))
// A function its caller must call with the locks held.
#define REQUIRES(...) THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// A function its caller must call without the locks (it takes them itself).
#define EXCLUDES(...) THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// A function that takes the locks and returns holding them.
#define ACQUIRE(...) THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
// A function that releases locks its caller held.
#define RELEASE(...) THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// A function that takes the lock when it returns the given value.
#define TRY_ACQUIRE(...) THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
// A function that checks at run time that the lock is held.
#define ASSERT_CAPABILITY(lock) THREAD_ANNOTATION(assert_capability(lock))
// A function that returns the lock guarding what it is about.
#define RETURN_CAPABILITY(lock) THREAD_ANNOTATION(lock_returned(lock))
// Turns the analysis off for one function, for a locking pattern it cannot
// follow; say why beside each use.
#define NO_THREAD_SAFETY_ANALYSIS THREAD_ANNOTATION(no_thread_safety_analysis)
