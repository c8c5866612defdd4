#include "calendar/say.h"

#include <cstdlib>

#include "platform/util/json_writer.h"
#include "platform/util/standard_output.h"

void say(const Message& message)
{
    if (auto text = platform::json_writer::serialize(message, platform::json_writer::Form::Sorted))
        platform::standard_output::writeLine(*text);
    std::exit(0);
}
