#pragma once
// Lines on standard output, for the modes that answer there.

#include <string>

namespace platform::util {

// Writes the text and a line feed, unbuffered. A pipe may take a long line in
// parts; an interrupted write goes on, a failed one leaves the rest unwritten,
// since nobody can be told about it.
void writeLine(const std::string& text);

}  // namespace platform::util
