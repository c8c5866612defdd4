#include "platform/linux/lazy_library.h"

#include <dlfcn.h>

#include <cstdlib>

namespace platform::lazy_library {

void* openOrEnd(const char* soname)
{
    // Never unloaded: its functions may run until the process ends.
    void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::abort();
    }
    return library;
}

void* functionOrEnd(void* library, const char* name)
{
    void* function = ::dlsym(library, name);
    if (function == nullptr) {
        std::abort();
    }
    return function;
}

}  // namespace platform::lazy_library
