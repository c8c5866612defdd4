#pragma once
// The functions of the sound-server client library that the backend calls,
// loaded on first use.
// Call them as libpulse::name(...).

#include <pulse/pulseaudio.h>

#include "platform/linux/lazy_library.h"

#define TALVENOR_LIBPULSE_FUNCTIONS(F) \
    F(pa_context_connect) \
    F(pa_context_disconnect) \
    F(pa_context_errno) \
    F(pa_context_get_client_info_list) \
    F(pa_context_get_server_info) \
    F(pa_context_get_sink_info_by_name) \
    F(pa_context_get_sink_input_info_list) \
    F(pa_context_get_source_info_list) \
    F(pa_context_get_source_output_info_list) \
    F(pa_context_get_state) \
    F(pa_context_new_with_proplist) \
    F(pa_context_set_state_callback) \
    F(pa_context_set_subscribe_callback) \
    F(pa_context_subscribe) \
    F(pa_context_unref) \
    F(pa_operation_cancel) \
    F(pa_operation_get_state) \
    F(pa_operation_unref) \
    F(pa_proplist_free) \
    F(pa_proplist_gets) \
    F(pa_proplist_new) \
    F(pa_proplist_sets) \
    F(pa_stream_connect_record) \
    F(pa_stream_disconnect) \
    F(pa_stream_drop) \
    F(pa_stream_get_state) \
    F(pa_stream_new_with_proplist) \
    F(pa_stream_peek) \
    F(pa_stream_set_read_callback) \
    F(pa_stream_set_state_callback) \
    F(pa_stream_unref) \
    F(pa_threaded_mainloop_get_api) \
    F(pa_threaded_mainloop_in_thread) \
    F(pa_threaded_mainloop_lock) \
    F(pa_threaded_mainloop_new) \
    F(pa_threaded_mainloop_set_name) \
    F(pa_threaded_mainloop_signal) \
    F(pa_threaded_mainloop_start) \
    F(pa_threaded_mainloop_unlock) \
    F(pa_threaded_mainloop_wait) \
    F(pa_usec_to_bytes)

namespace platform::libpulse {
// Each function keeps its name in the client library.
// NOLINTBEGIN(readability-identifier-naming)
TALVENOR_LAZY_LIBRARY("libpulse.so.0", TALVENOR_LIBPULSE_FUNCTIONS)
// NOLINTEND(readability-identifier-naming)
}  // namespace platform::libpulse
