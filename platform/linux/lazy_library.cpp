#include "platform/linux/lazy_library.h"

#include <dlfcn.h>

namespace platform::lazy_library {

// Never unloaded once complete: its functions may run until the process ends.
void* open(const char* soname) { return ::dlopen(soname, RTLD_NOW | RTLD_LOCAL); }

void* function(void* library, const char* name) { return ::dlsym(library, name); }

void close(void* library) { ::dlclose(library); }

}  // namespace platform::lazy_library
