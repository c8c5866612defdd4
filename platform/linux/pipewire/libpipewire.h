#pragma once
// The functions of the PipeWire client library that the backend calls,
// loaded on first use. Unlike the sound-server library, this one is optional:
// a desktop without it simply has no PipeWire graph to ask, so callers check
// available() first and never call into a library that is not there.
// Call them as libpipewire::name(...).

#include <pipewire/pipewire.h>

#include "platform/linux/lazy_library.h"

#define TALVENOR_LIBPIPEWIRE_FUNCTIONS(F) \
    F(pw_context_connect) \
    F(pw_context_new) \
    F(pw_core_disconnect) \
    F(pw_init) \
    F(pw_log_set_level) \
    F(pw_proxy_add_listener) \
    F(pw_proxy_destroy) \
    F(pw_thread_loop_get_loop) \
    F(pw_thread_loop_get_time) \
    F(pw_thread_loop_lock) \
    F(pw_thread_loop_new) \
    F(pw_thread_loop_signal) \
    F(pw_thread_loop_start) \
    F(pw_thread_loop_timed_wait_full) \
    F(pw_thread_loop_unlock)

namespace platform::libpipewire {
// Each function keeps its name in the client library.
// NOLINTBEGIN(readability-identifier-naming)
TALVENOR_LAZY_LIBRARY("libpipewire-0.3.so.0", TALVENOR_LIBPIPEWIRE_FUNCTIONS)
// NOLINTEND(readability-identifier-naming)
}  // namespace platform::libpipewire
