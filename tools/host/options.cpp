#include "tools/host/options.h"

#include <cmath>
#include <cstdlib>

namespace host {

const char* const USAGE =
    "usage: talvenor-host record OUT.wav [--seconds N] [--helper PATH]\n       talvenor-host --version";

namespace {

std::optional<double> positiveNumber(const std::string& text)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(value) || value <= 0) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

ParsedOptions parseOptions(const std::vector<std::string>& args)
{
    if (args.size() < 2 || args[0] != "record") {
        return {std::nullopt, USAGE};
    }
    Options options;
    options.output = args[1];
    for (std::size_t i = 2; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) {
            return {std::nullopt, "missing value after " + args[i]};
        }
        if (args[i] == "--seconds") {
            options.seconds = positiveNumber(args[i + 1]);
            if (!options.seconds) {
                return {std::nullopt, "--seconds needs a positive number, not '" + args[i + 1] + "'"};
            }
        } else if (args[i] == "--helper") {
            options.helper = args[i + 1];
        } else {
            return {std::nullopt, "unknown option " + args[i]};
        }
    }
    return {options, ""};
}

}  // namespace host
