#include "platform/linux/pipewire/libpipewire.h"

#include <dlfcn.h>

namespace libpipewire {

bool available()
{
    static const bool present = [] {
        // Kept open: the calls resolved later open the same library again.
        void* library = ::dlopen(Table::soname, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            return false;
        }
        bool complete = true;
        Table{}.resolve([&](auto&, const char* name) { complete = complete && ::dlsym(library, name) != nullptr; });
        return complete;
    }();
    return present;
}

}  // namespace libpipewire
