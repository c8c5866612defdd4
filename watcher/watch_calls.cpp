#include "watcher/watch_calls.h"

#include <cstdlib>

// Watcher mode is not built yet: it ends at once, printing nothing.
void watchCalls() { std::exit(0); }
