#include "platform/linux/calendar/source/bus_service.h"

#include <chrono>

#include "platform/linux/bus/bus_names.h"
#include "platform/linux/bus/session_bus_address.h"

namespace platform::source {
namespace {

// The bus daemon answers in microseconds; a daemon that does not is no use.
constexpr std::chrono::milliseconds BUS_TIME_LIMIT{1000};

bool ask(const std::string& name, BusService::Counts counts)
{
    const auto bus = bus::sessionBusSocket();
    if (!bus) return false;
    return counts == BusService::Counts::Running ? bus::nameHasOwner(*bus, name, BUS_TIME_LIMIT)
                                                 : bus::nameOwnedOrActivatable(*bus, name, BUS_TIME_LIMIT);
}

}  // namespace

bool BusService::there() const
{
    util::MutexLock lock(mutex);
    if (!answer) answer = ask(nameOf(), counts);
    return *answer;
}

}  // namespace platform::source
