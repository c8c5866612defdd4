#pragma once
// Whether a shared library the loader would find is installed, answered
// without loading it (loading the calendar service's client libraries takes
// tens of milliseconds and starts their threads), for an access question.

#include <string_view>

namespace platform::source {

// Whether a file of the library is where the loader looks: the folders of
// LD_LIBRARY_PATH, the folder of the C library this process runs with (the
// system's library folder), /usr/local/lib, /app/lib (a sandboxed host's own
// libraries), or the loader's cache (/etc/ld.so.cache) names it.
bool libraryInstalled(std::string_view soname);

}  // namespace platform::source
