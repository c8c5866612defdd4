#include "platform/util/standard_output.h"

#include <unistd.h>

#include "platform/util/write_all.h"

namespace platform::util {

void writeLine(const std::string& text)
{
    const std::string line = text + "\n";
    platform::util::writeAll(STDOUT_FILENO, line.data(), line.size());
}

}  // namespace platform::util
