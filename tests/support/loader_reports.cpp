#include "tests/support/loader_reports.h"

#include <filesystem>
#include <fstream>

namespace test_support {

LoadedObjects loaderReports(const std::string& folder)
{
    LoadedObjects objects;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream file(entry.path());
        for (std::string line; std::getline(file, line);) {
            const auto name = line.find("file=");
            if (name == std::string::npos) continue;
            const std::string object = line.substr(name + 5, line.find(' ', name) - name - 5);
            if (line.find("dynamically loaded by") != std::string::npos) {
                objects.later.push_back(object);
            } else if (line.find("needed by") != std::string::npos) {
                objects.atStart.push_back(object);
            }
        }
    }
    return objects;
}

}  // namespace test_support
