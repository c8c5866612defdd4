#pragma once

// Watcher mode: prints a "calls" line on standard output whenever the set of
// applications recording from a microphone, or the camera state, changes.
// Never returns.
[[noreturn]] void watchCalls();
