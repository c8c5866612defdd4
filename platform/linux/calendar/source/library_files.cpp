#include "platform/linux/calendar/source/library_files.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/util/file_contents.h"

namespace platform::source {
namespace {

// The loader's cache is some hundred kilobytes.
constexpr std::size_t LOADER_CACHE_SIZE_LIMIT = 16 << 20;

bool fileIn(std::string_view folder, std::string_view soname)
{
    if (folder.empty()) return false;
    const std::string path = std::string(folder) + "/" + std::string(soname);
    return ::access(path.c_str(), R_OK) == 0;
}

// Where the C library this process runs with was found.
std::string systemLibraryFolder()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&::access), &info) == 0 || !info.dli_fname) return "";
    const std::string path = info.dli_fname;
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

// The cache holds each library's name as a string of its own, ended by a
// zero byte, and its path, ended by the name and a zero byte.
bool namedInLoaderCache(std::string_view soname)
{
    const auto cache = util::fileContents("/etc/ld.so.cache", LOADER_CACHE_SIZE_LIMIT);
    if (!cache) return false;
    std::string needle(soname);
    needle.push_back('\0');
    for (auto at = cache->find(needle); at != std::string::npos; at = cache->find(needle, at + 1)) {
        if (at > 0 && ((*cache)[at - 1] == '\0' || (*cache)[at - 1] == '/')) return true;
    }
    return false;
}

}  // namespace

bool libraryInstalled(std::string_view soname)
{
    if (const char* paths = std::getenv("LD_LIBRARY_PATH")) {
        std::string_view rest = paths;
        while (!rest.empty()) {
            const auto end = rest.find_first_of(":;");
            if (fileIn(rest.substr(0, end), soname)) return true;
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 1);
        }
    }
    for (const std::string& folder : {systemLibraryFolder(), std::string("/usr/local/lib"), std::string("/app/lib")}) {
        if (fileIn(folder, soname)) return true;
    }
    return namedInLoaderCache(soname);
}

}  // namespace platform::source
