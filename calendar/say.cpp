#include "calendar/say.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/json_writer.h"

namespace {

// A pipe may take a long line in parts; an interrupted or failed write
// leaves the rest unwritten, since nobody can be told about it.
void writeAll(const std::string& text)
{
    std::size_t written = 0;
    while (written < text.size()) {
        ssize_t result = ::write(STDOUT_FILENO, text.data() + written, text.size() - written);
        if (result < 0 && errno == EINTR) continue;
        if (result <= 0) return;
        written += static_cast<std::size_t>(result);
    }
}

}  // namespace

void say(const Message& message)
{
    if (auto text = json_writer::serialize(message, json_writer::Form::Sorted)) writeAll(*text + "\n");
    std::exit(0);
}
