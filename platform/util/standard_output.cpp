#include "platform/util/standard_output.h"

#include <unistd.h>

#include <cerrno>

namespace platform::standard_output {

void writeLine(const std::string& text)
{
    const std::string line = text + "\n";
    std::size_t written = 0;
    while (written < line.size()) {
        ssize_t result = ::write(STDOUT_FILENO, line.data() + written, line.size() - written);
        if (result < 0 && errno == EINTR) continue;
        if (result <= 0) return;
        written += static_cast<std::size_t>(result);
    }
}

}  // namespace platform::standard_output
