#include "platform/arguments.h"

namespace arguments {
namespace {
std::vector<std::string>& storage()
{
    static auto* values = new std::vector<std::string>;
    return *values;
}
}  // namespace

void record(int argc, char** argv) { storage().assign(argv, argv + argc); }

const std::vector<std::string>& all() { return storage(); }

}  // namespace arguments
