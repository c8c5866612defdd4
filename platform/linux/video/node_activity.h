#pragma once
// Whether a set of device nodes may have been opened or closed since the
// last look, from the kernel's file notifications: the scan of every
// process's open files is needed only then.

#include <string>
#include <vector>

namespace platform::video {

class NodeActivity {
public:
    NodeActivity() = default;
    ~NodeActivity();
    NodeActivity(const NodeActivity&) = delete;
    NodeActivity& operator=(const NodeActivity&) = delete;

    // True on the first call, when the set of nodes differs from the last
    // call's, when one of them was opened, closed, removed or replaced since
    // the last call, when notifications were lost, and whenever a node cannot
    // be watched (then every look has to scan).
    bool changedSince(const std::vector<std::string>& paths);

private:
    bool watch(const std::vector<std::string>& paths);
    bool drain();  // true when anything was reported
    void close();

    int fd = -1;
    std::vector<std::string> watched;
    bool complete = false;  // every node of watched is watched
};

}  // namespace platform::video
