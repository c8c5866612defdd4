#include "calendar/say.h"

#include <cstdlib>

#include "platform/util/json_writer.h"
#include "platform/util/standard_output.h"

void say(const Message& message)
{
    if (auto text = platform::util::serialize(message, platform::util::Form::Sorted)) platform::util::writeLine(*text);
    std::exit(0);
}
