#pragma once
// The file Flatpak puts at the root of every sandbox, /.flatpak-info, read
// apart from the file so that the fuzzer shares this parse.

#include <optional>
#include <string>
#include <string_view>

namespace platform::procfs {

// The app id: the value of `name` in the file's [Application] group (a
// key file: groups in brackets, "key=value" lines, '#' comments). Nothing
// when the group or the key is missing, or the value is not an app id as
// Flatpak allows one (letters, digits, '_', '-', '.'; at most 255 bytes).
std::optional<std::string> appIdInFlatpakInfo(std::string_view keyFile);

}  // namespace platform::procfs
