#pragma once
// The functions of the SQLite library that the Thunderbird reader calls,
// loaded on first use. Call them as libsqlite::name(...).

#include <sqlite3.h>

#include "platform/linux/lazy_library.h"

#define TALVENOR_LIBSQLITE_FUNCTIONS(F) \
    F(sqlite3_bind_int64) \
    F(sqlite3_bind_text) \
    F(sqlite3_busy_timeout) \
    F(sqlite3_close) \
    F(sqlite3_column_int64) \
    F(sqlite3_column_text) \
    F(sqlite3_column_type) \
    F(sqlite3_finalize) \
    F(sqlite3_open_v2) \
    F(sqlite3_prepare_v2) \
    F(sqlite3_progress_handler) \
    F(sqlite3_reset) \
    F(sqlite3_step)

namespace platform::libsqlite {
TALVENOR_LAZY_LIBRARY("libsqlite3.so.0", TALVENOR_LIBSQLITE_FUNCTIONS)
}  // namespace platform::libsqlite
