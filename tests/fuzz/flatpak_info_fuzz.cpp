// The /.flatpak-info reading of the process identity, over arbitrary text
// (a sandbox's own root holds the file, so its app can write anything
// there): whatever is accepted is a value of a name line of the text, and
// an app id as Flatpak allows one.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/linux/procfs/flatpak_info.h"
#include "platform/linux/procfs/own_processes.h"

namespace {

void check(bool condition)
{
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto id = platform::procfs::appIdInFlatpakInfo(text)) {
        check(!id->empty() && id->size() <= 255);
        for (const char c : *id) {
            const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                 c == '_' || c == '-' || c == '.';
            check(allowed);
        }
        check(text.find(*id) != std::string_view::npos);
        check(text.find("[Application]") != std::string_view::npos);
    }
    // The same bytes as a status text: a thread group, when found, is a
    // positive number written in it.
    if (const auto group = platform::procfs::threadGroupInStatus(text)) {
        check(*group > 0);
        check(text.find(std::to_string(*group)) != std::string_view::npos);
    }
    return 0;
}
