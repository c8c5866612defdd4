#include "platform/linux/calendar/thunderbird/profiles.h"

#include <optional>
#include <string>

#include "platform/linux/calendar/thunderbird/ini_file.h"
#include "platform/util/file_contents.h"

namespace platform::thunderbird {
namespace {

// The profile lists are a few hundred bytes; anything far larger is not one.
constexpr std::uintmax_t LIST_SIZE_LIMIT = 1 << 20;

std::string fileText(const std::filesystem::path& path)
{
    return util::fileContents(path, LIST_SIZE_LIMIT).value_or("");
}

std::filesystem::path resolved(const std::filesystem::path& root, const std::string& path, bool relative)
{
    if (path.empty()) return {};
    const std::filesystem::path named(path);
    return relative && named.is_relative() ? root / named : named;
}

// An install section names its profile by path, relative to the root
// unless absolute.
std::optional<std::filesystem::path> installDefault(const std::filesystem::path& root,
                                                    const std::vector<IniSection>& sections, bool onlyInstalls)
{
    for (const auto& section : sections) {
        if (onlyInstalls && !section.name.starts_with("Install")) continue;
        if (auto path = section.value("Default"); path && !path->empty()) return resolved(root, *path, true);
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::filesystem::path> profileRoots(const std::filesystem::path& home)
{
    return {home / ".thunderbird", home / ".var/app/org.mozilla.Thunderbird/.thunderbird",
            home / "snap/thunderbird/common/.thunderbird"};
}

std::filesystem::path defaultProfile(const std::filesystem::path& root, std::string_view profilesIni,
                                     std::string_view installsIni)
{
    if (auto path = installDefault(root, parseIni(installsIni), false)) return *path;
    const auto sections = parseIni(profilesIni);
    if (auto path = installDefault(root, sections, true)) return *path;
    std::vector<const IniSection*> profiles;
    for (const auto& section : sections) {
        if (section.name.starts_with("Profile") && section.value("Path")) profiles.push_back(&section);
    }
    const auto pathOf = [&root](const IniSection& profile) {
        return resolved(root, *profile.value("Path"), profile.value("IsRelative") != "0");
    };
    for (const IniSection* profile : profiles) {
        if (profile->value("Default") == "1") return pathOf(*profile);
    }
    if (profiles.size() == 1) return pathOf(*profiles.front());
    return {};
}

std::vector<std::filesystem::path> defaultProfiles(const std::filesystem::path& home)
{
    std::vector<std::filesystem::path> profiles;
    for (const auto& root : profileRoots(home)) {
        const std::string profilesIni = fileText(root / "profiles.ini");
        if (profilesIni.empty()) continue;
        auto profile = defaultProfile(root, profilesIni, fileText(root / "installs.ini"));
        if (!profile.empty()) profiles.push_back(std::move(profile));
    }
    return profiles;
}

}  // namespace platform::thunderbird
