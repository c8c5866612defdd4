#include "tests/linux_libraries/probe_library.h"

extern "C" int talvenor_probe_answer() { return 42; }  // NOLINT(readability-identifier-naming): the symbol looked up
