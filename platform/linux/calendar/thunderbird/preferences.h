#pragma once
// The user preferences Thunderbird writes to a profile's prefs.js, one
// user_pref("name", value); call a line, value a JavaScript string, number
// or boolean.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform::thunderbird {

class Preferences {
public:
    // Every well-formed user_pref call of the text; anything else (comments,
    // other calls, a call cut short) is passed over. A name given twice
    // keeps its last value, as Thunderbird does.
    static Preferences parse(std::string_view text);

    // A string's text, a number's or a boolean's spelling ("true").
    std::optional<std::string> value(const std::string& name) const;
    bool isTrue(const std::string& name) const { return value(name) == "true"; }
    // Every preference whose name starts with the prefix, by name.
    std::map<std::string, std::string> withPrefix(const std::string& prefix) const;

private:
    std::map<std::string, std::string> values;
};

}  // namespace platform::thunderbird
