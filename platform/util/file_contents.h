#pragma once
// Reading a small file whole.

#include <optional>
#include <string>

namespace platform::util {

// The contents of a regular file of at most maximumSize bytes; nothing for
// anything else (a missing or unreadable file, a folder, a pipe, a file
// that is too large).
std::optional<std::string> fileContents(const std::string& path, std::size_t maximumSize);

// The same for the file called name in the open folder folderDescriptor.
// When the caller already knows the entry is a regular file, a file that
// fits one first read costs just its open, read and close.
std::optional<std::string> fileContentsAt(int folderDescriptor, const std::string& name, std::size_t maximumSize,
                                          bool knownRegular);

}  // namespace platform::util
