#include "platform/linux/calendar/kde/plugin_library.h"

#include <unistd.h>

#include <string>

namespace platform::kde_plugin {

const char* besideExecutable()
{
    static const std::string path = [] {
        std::string executable(4096, '\0');
        const ssize_t length = ::readlink("/proc/self/exe", executable.data(), executable.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= executable.size()) return std::string();
        executable.resize(static_cast<std::size_t>(length));
        return executable.substr(0, executable.rfind('/') + 1) + FILE_NAME;
    }();
    return path.c_str();
}

}  // namespace platform::kde_plugin
