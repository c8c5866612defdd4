#pragma once
// Where the user keeps their data, as every calendar source finds it, also
// from inside a Flatpak sandbox. Flatpak keeps HOME as the user's real home
// but points XDG_DATA_HOME at the app's private folder
// (~/.var/app/APP/data), where no calendar of the user's ever is; it passes
// the user's own data folder, where the user set one, as HOST_XDG_DATA_HOME.
// The configuration folder goes the same way (~/.var/app/APP/config, and
// HOST_XDG_CONFIG_HOME).

#include <filesystem>
#include <optional>

namespace platform::calendar {

// HOME when it is absolute, else the user database's home folder.
std::optional<std::filesystem::path> homeFolder();

// The user's data folder. Outside a sandbox: XDG_DATA_HOME when it is
// absolute, else ~/.local/share. Inside one: HOST_XDG_DATA_HOME when it is
// absolute, else XDG_DATA_HOME unless it lies in the app's private folders
// under ~/.var/app, else ~/.local/share.
std::optional<std::filesystem::path> dataFolder();

// The user's configuration folder, found as dataFolder() is: outside a
// sandbox XDG_CONFIG_HOME when it is absolute, else ~/.config; inside one
// HOST_XDG_CONFIG_HOME, else XDG_CONFIG_HOME unless it lies under
// ~/.var/app, else ~/.config.
std::optional<std::filesystem::path> configFolder();

// Whether the helper runs inside a Flatpak sandbox (its root holds
// /.flatpak-info).
bool insideSandbox();

// Whether an existing folder is storage the user keeps: always outside a
// sandbox; inside one, only where the folder lies on a file system
// granted from outside, not on the sandbox's own root, which is thrown
// away with the sandbox.
bool outlivesSandbox(const std::filesystem::path& existingFolder);

}  // namespace platform::calendar
