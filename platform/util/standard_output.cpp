#include "platform/util/standard_output.h"

#include <unistd.h>

#include "platform/util/write_all.h"

namespace platform::standard_output {

void writeLine(const std::string& text)
{
    const std::string line = text + "\n";
    platform::write_all::writeAll(STDOUT_FILENO, line.data(), line.size());
}

}  // namespace platform::standard_output
