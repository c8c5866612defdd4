#pragma once
// The process's command-line arguments, recorded once by main so that the
// modes that read them themselves can.

#include <string>
#include <vector>

namespace arguments {

void record(int argc, char** argv);
const std::vector<std::string>& all();  // argv[0] first

}  // namespace arguments
