#pragma once
// What the dynamic loader itself reports opening (LD_DEBUG=files with
// LD_DEBUG_OUTPUT in a folder): the one record of every library a process
// loaded, even one closed again before the end.

#include <string>
#include <vector>

namespace test_support {

struct LoadedObjects {
    std::vector<std::string> atStart;  // "needed by": linked in, loaded at start
    std::vector<std::string> later;    // "dynamically loaded by": opened while running
};

// The objects of every report in the folder (one file per process:
// NAME.PID), in the order each process opened them.
LoadedObjects loaderReports(const std::string& folder);

}  // namespace test_support
