#pragma once
// Writing a whole buffer to a descriptor that may take it in parts: the one
// write loop of the link and of standard output.

#include <cstddef>

namespace platform::util {

// Writes every byte, going on after a short write and after a call a signal
// interrupted. False when a write fails or writes nothing; the bytes written
// before that stay written.
bool writeAll(int fd, const void* bytes, std::size_t size);

}  // namespace platform::util
