#pragma once
// Ports on 127.0.0.1 for servers a test starts.

namespace test_support {

// A port nobody listens on right now.
int freeLoopbackPort();

// Whether a server listens on the port now.
bool loopbackPortAccepts(int port);

}  // namespace test_support
