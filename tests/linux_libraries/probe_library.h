#pragma once
// The functions of the probe library the loader tests load.

// The names are the symbols the loader looks up.
// NOLINTBEGIN(readability-identifier-naming)
extern "C" {
int talvenor_probe_answer();
// Declared only: no library defines it.
int talvenor_probe_absent();
}
// NOLINTEND(readability-identifier-naming)
