#pragma once
// A link from the test process to a host socket, made as the helper makes its
// own: SIGPIPE is ignored first, so a host that hangs up while frames are
// still being written ends the link, not the test process.

#include <csignal>
#include <memory>
#include <string>

#include "link/link.h"

namespace test_support {

inline std::shared_ptr<Link> connectAsTheHelperDoes(const std::string& path)
{
    std::signal(SIGPIPE, SIG_IGN);
    return Link::connect(path);
}

}  // namespace test_support
