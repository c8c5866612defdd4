// The profile lists (profiles.ini, installs.ini) and the preferences file
// (prefs.js) of a Thunderbird profile, over arbitrary text.
//
// The first byte picks how the rest is read. Lists: every parsed entry's
// name and value come back without blanks at their ends or line breaks, and
// the default profile, when one is named, lies under the root unless a list
// gave an absolute path. Preferences: whatever the text, parsing ends; and a
// preference written back the way Thunderbird writes it (the input's bytes
// as a string value) reads back as exactly those bytes.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/linux/calendar/thunderbird/calendar_registry.h"
#include "platform/linux/calendar/thunderbird/ini_file.h"
#include "platform/linux/calendar/thunderbird/preferences.h"
#include "platform/linux/calendar/thunderbird/profiles.h"

namespace {

namespace thunderbird = platform::thunderbird;

const std::string ROOT = "/root-of-profiles";

void check(bool condition)
{
    if (!condition) std::abort();
}

bool cleanEnds(const std::string& text)
{
    if (text.find_first_of("\r\n") != std::string::npos) return false;
    return text.empty() || (text.front() != ' ' && text.front() != '\t' && text.back() != ' ' && text.back() != '\t');
}

void checkLists(std::string_view text)
{
    for (const auto& section : thunderbird::parseIni(text)) {
        check(section.name.find('\n') == std::string::npos);
        for (const auto& [name, value] : section.entries) check(cleanEnds(name) && cleanEnds(value));
    }
    const auto half = text.size() / 2;
    const std::string profile = thunderbird::defaultProfile(ROOT, text.substr(0, half), text.substr(half)).string();
    // A path the lists give as it is (an absolute one, or one marked not
    // relative) is theirs to give; any other lies under the root.
    check(profile.empty() || profile.starts_with(ROOT + "/") || text.find(profile) != std::string_view::npos);
}

// Thunderbird's own escaping of a string value.
std::string quoted(std::string_view value)
{
    std::string text = "\"";
    for (char c : value) {
        switch (c) {
        case '"': text += "\\\""; break;
        case '\\': text += "\\\\"; break;
        case '\n': text += "\\n"; break;
        case '\r': text += "\\r"; break;
        default: text += c;
        }
    }
    return text + "\"";
}

void checkPreferences(std::string_view text)
{
    const auto preferences = thunderbird::Preferences::parse(text);
    (void)thunderbird::registeredCalendars(preferences);

    const std::string written = "user_pref(\"calendar.registry.x.name\", " + quoted(text) + ");\n";
    const auto reread = thunderbird::Preferences::parse(written);
    check(reread.value("calendar.registry.x.name") == std::string(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        checkLists(text);
    } else {
        checkPreferences(text);
    }
    return 0;
}
