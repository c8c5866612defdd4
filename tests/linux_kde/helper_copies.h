#pragma once
// Copies of the shipped helper in folders of their own, each with the
// plugin file the test chooses beside it (or none), since the helper loads
// the KDE calendar plugin from beside its own executable.

#include <optional>
#include <string>

#include "tests/support/temp_folder.h"

namespace kde_test {

class HelperCopy {
public:
    // plugin: the file to put beside the copy under the plugin's name.
    explicit HelperCopy(const std::optional<std::string>& plugin);
    std::string executable() const { return scratchFolder / "talvenor-helper"; }

private:
    test_support::TempFolder scratchFolder;
};

}  // namespace kde_test
