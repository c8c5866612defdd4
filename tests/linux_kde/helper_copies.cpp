#include "tests/linux_kde/helper_copies.h"

#include <filesystem>

#include "platform/linux/calendar/kde/plugin_library.h"

namespace kde_test {

HelperCopy::HelperCopy(const std::optional<std::string>& plugin)
{
    std::filesystem::copy_file(TALVENOR_HELPER, executable());
    if (plugin) std::filesystem::copy_file(*plugin, scratchFolder / platform::kde_plugin::FILE_NAME);
}

}  // namespace kde_test
