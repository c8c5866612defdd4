#pragma once
// A desktop service a source reads through the session bus, known by its
// well-known name there. Whether it is there is asked of the bus daemon
// directly (bus_names.h: loads nothing, starts nothing) once a process and
// then remembered, so an access question and the reading after it agree.

#include <optional>
#include <string>

#include "platform/util/mutex.h"

namespace platform::source {

class BusService {
public:
    // What counts as there: a name with an owner, or also a name the bus
    // can start.
    enum class Counts { Running, RunningOrStartable };

    // nameOf gives the service's name when it is first asked about (it may
    // read the environment).
    constexpr BusService(std::string (*nameOf)(), Counts counts) : nameOf(nameOf), counts(counts) {}

    // Whether the service is there; false too without a session bus, or
    // when its daemon does not answer within a second. Any thread: the
    // first caller asks, the others wait for its answer.
    bool there() const;

private:
    std::string (*const nameOf)();
    const Counts counts;
    mutable util::Mutex mutex;
    mutable std::optional<bool> answer GUARDED_BY(mutex);  // once asked
};

}  // namespace platform::source
