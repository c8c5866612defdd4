#pragma once
// The Thunderbird profiles of the user whose calendars are read: in each
// place Thunderbird keeps them on Linux, the profile it opens by default.

#include <filesystem>
#include <string_view>
#include <vector>

namespace platform::thunderbird {

// The folders that hold profiles.ini: the packaged program's, the Flatpak's
// and the Snap's, under the home folder.
std::vector<std::filesystem::path> profileRoots(const std::filesystem::path& home);

// The default profile named by a root's lists: installs.ini's first install
// (what a current Thunderbird opens), else profiles.ini's install sections,
// else the profile marked Default=1, else the only profile. Paths are read
// relative to the root unless they are absolute. Empty when none is named.
std::filesystem::path defaultProfile(const std::filesystem::path& root, std::string_view profilesIni,
                                     std::string_view installsIni);

// The default profile of every root that has one, in the order of
// profileRoots; reads the two lists from disk.
std::vector<std::filesystem::path> defaultProfiles(const std::filesystem::path& home);

}  // namespace platform::thunderbird
