// The simulated platform reads nothing from outside; confining the test
// helper would only keep its scenario files and fault injection from it.

#include "platform/confinement.h"

namespace platform {

void confineProcess(Confinement) {}

}  // namespace platform
