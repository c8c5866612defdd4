#pragma once
// The functions of the probe library the loader tests load.

extern "C" {
int talvenor_probe_answer();
// Declared only: no library defines it.
int talvenor_probe_absent();
}
