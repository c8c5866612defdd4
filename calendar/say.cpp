#include "calendar/say.h"

#include <cstdlib>

#include "platform/json_writer.h"
#include "platform/standard_output.h"

void say(const Message& message)
{
    if (auto text = json_writer::serialize(message, json_writer::Form::Sorted)) standard_output::writeLine(*text);
    std::exit(0);
}
