#pragma once
// A private folder under /tmp, removed with everything in it at the end.

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace test_support {

class TempFolder {
public:
    TempFolder()
    {
        char pattern[] = "/tmp/talvenor-test-XXXXXX";
        if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
        folderPath = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folderPath, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return folderPath; }
    std::string operator/(const std::string& name) const { return folderPath + "/" + name; }

private:
    std::string folderPath;
};

}  // namespace test_support
