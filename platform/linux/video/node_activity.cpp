#include "platform/linux/video/node_activity.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace platform::video {

namespace {

// An open or the last close of a node, or the node going away.
constexpr std::uint32_t EVENTS = IN_OPEN | IN_CLOSE | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

NodeActivity::~NodeActivity() { close(); }

void NodeActivity::close()
{
    if (fd >= 0) {
        ::close(fd);
    }
    fd = -1;
    watched.clear();
    complete = false;
}

bool NodeActivity::watch(const std::vector<std::string>& paths)
{
    close();
    watched = paths;
    fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    for (const std::string& path : paths) {
        if (::inotify_add_watch(fd, path.c_str(), EVENTS) < 0) {
            return false;  // e.g. a node this user may not read
        }
    }
    complete = true;
    return true;
}

bool NodeActivity::drain()
{
    bool reported = false;
    bool watchesLost = false;
    alignas(inotify_event) char buffer[4096];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        reported = true;
        for (ssize_t offset = 0; offset < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            watchesLost =
                watchesLost || (event->mask & (IN_IGNORED | IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF)) != 0;
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    if (watchesLost) {
        // A node at the same path later is a new file: watch afresh.
        watch(std::vector<std::string>(watched));
    }
    return reported;
}

bool NodeActivity::changedSince(const std::vector<std::string>& paths)
{
    if (fd < 0 || paths != watched) {
        watch(paths);
        return true;
    }
    const bool reported = drain();
    return reported || !complete;
}

}  // namespace platform::video
