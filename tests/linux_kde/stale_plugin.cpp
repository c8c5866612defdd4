// A plugin file from another version of the interface: it loads, but has
// not the function the helper calls.

// NOLINTNEXTLINE(readability-identifier-naming): the symbol the helper looks up
extern "C" __attribute__((visibility("default"))) int talvenor_kde_interface_version() { return 0; }
