#include "platform/linux/calendar/vdir/calendar_folders.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/util/file_contents.h"
#include "platform/util/utf8.h"

namespace platform::vdir {
namespace {

constexpr std::size_t MAXIMUM_SMALL_FILE_SIZE = 64 * 1024;
// An owner file lists addresses, one a line; a long one is read to its end,
// within the limit of any file of the store.
constexpr std::size_t MAXIMUM_OWNER_FILE_SIZE = 8 * 1024 * 1024;

std::vector<FolderEntry> folderEntries(const std::string& folder)
{
    std::vector<FolderEntry> entries;
    DIR* directory = ::opendir(folder.c_str());
    if (!directory) return entries;
    while (dirent* entry = ::readdir(directory)) {
        if (entry->d_name[0] != '.') entries.push_back({entry->d_name, entry->d_type == DT_REG});
    }
    ::closedir(directory);
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
}

bool isFolder(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string_view trimmed(std::string_view text)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::string calendarTitle(const std::string& folder, const std::string& name)
{
    if (auto displayName = util::fileContents(folder + "/displayname", MAXIMUM_SMALL_FILE_SIZE)) {
        auto title = trimmed(*displayName);
        if (!title.empty()) return platform::util::validText(title);
    }
    return platform::util::validText(name);
}

// The owner file's lines, each an address as written there.
std::vector<std::string> ownerLines(const std::string& folder)
{
    std::vector<std::string> lines;
    auto owner = util::fileContents(folder + "/owner", MAXIMUM_OWNER_FILE_SIZE);
    if (!owner) return lines;
    std::string_view rest = *owner;
    while (!rest.empty()) {
        auto newline = rest.find('\n');
        lines.emplace_back(trimmed(rest.substr(0, newline)));
        rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
    }
    return lines;
}

bool endsWith(std::string_view text, std::string_view ending)
{
    return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

}  // namespace

std::vector<CalendarFolder> calendarFolders(const std::string& store)
{
    std::vector<CalendarFolder> calendars;
    for (const auto& [name, regular] : folderEntries(store)) {
        const std::string path = store + "/" + name;
        if (!isFolder(path)) continue;
        calendars.push_back({path, ical::calendarContext(calendarTitle(path, name), {}, ownerLines(path))});
    }
    return calendars;
}

std::vector<FolderEntry> eventFiles(const std::string& folder)
{
    auto entries = folderEntries(folder);
    std::erase_if(entries, [](const FolderEntry& entry) { return !endsWith(entry.name, ".ics"); });
    return entries;
}

}  // namespace platform::vdir
