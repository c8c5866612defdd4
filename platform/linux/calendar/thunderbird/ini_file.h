#pragma once
// The INI text Thunderbird keeps its profile list in (profiles.ini,
// installs.ini): [Section] lines and key=value lines.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::thunderbird {

struct IniSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;  // in file order

    // The first value of the key; keys compare exactly, as Thunderbird's do.
    std::optional<std::string> value(std::string_view key) const;
};

// The sections in file order. Lines outside a section, comments (';' or
// '#') and lines without '=' are passed over; blanks around names and
// values are dropped, and so are carriage returns.
std::vector<IniSection> parseIni(std::string_view text);

}  // namespace platform::thunderbird
