#pragma once
// The command line: talvenor-host record OUT.wav [--seconds N] [--helper PATH]

#include <optional>
#include <string>
#include <vector>

namespace host {

struct Options {
    std::string output;
    std::optional<double> seconds;  // none: until Ctrl-C
    std::string helper;             // empty: the helper next to this program
};

// The options, or an error text for a command line that does not fit.
struct ParsedOptions {
    std::optional<Options> options;
    std::string error;
};

ParsedOptions parseOptions(const std::vector<std::string>& args);
extern const char* const USAGE;

}  // namespace host
