#pragma once
// Writes one reply of calendar mode and ends the process.

#include "platform/util/message.h"

// Writes the Message as compact JSON with sorted keys and a line feed in one
// write to standard output, then exits with status 0. A Message that cannot
// be serialised writes nothing; the exit status is 0 all the same.
[[noreturn]] void say(const Message& message);
