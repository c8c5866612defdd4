#include "platform/linux/calendar/ical/zones.h"

#include <map>
#include <memory>

#include "platform/linux/calendar/ical/libical.h"
#include "platform/linux/calendar/ical/offset_zone_names.h"
#include "platform/linux/calendar/ical/windows_zone_names.h"
#include "platform/util/mutex.h"

namespace platform::ical {
namespace {

struct ZoneDeleter {
    void operator()(icaltimezone* zone) const { libical::icaltimezone_free(zone, 1); }
};

// A zone name safe to join to the database folder: letters, digits and
// "_+-" in parts separated by single slashes, no part made of dots.
bool isZoneName(const std::string& name)
{
    if (name.empty() || name.front() == '/' || name.back() == '/') return false;
    std::size_t partLength = 0;
    for (char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                             c == '+' || c == '-';
        if (c == '/') {
            if (partLength == 0) return false;
            partLength = 0;
        } else if (allowed) {
            ++partLength;
        } else {
            return false;
        }
    }
    return true;
}

icaltimezone* loadZone(const std::string& name)
{
    if (!isZoneName(name)) return nullptr;
    icalcomponent* description = libical::icaltzutil_fetch_timezone(name.c_str());
    if (!description) return nullptr;
    icaltimezone* zone = libical::icaltimezone_new();
    if (!zone || !libical::icaltimezone_set_component(zone, description)) {
        if (zone) libical::icaltimezone_free(zone, 1);
        libical::icalcomponent_free(description);
        return nullptr;
    }
    return zone;
}

// The TZID itself, then each ending after a slash.
icaltimezone* findZone(const std::string& tzid)
{
    if (auto* zone = loadZone(tzid)) return zone;
    for (auto slash = tzid.find('/'); slash != std::string::npos; slash = tzid.find('/', slash + 1)) {
        if (auto* zone = loadZone(tzid.substr(slash + 1))) return zone;
    }
    return nullptr;
}

// The zones loaded so far, by TZID. Any thread that reads calendars asks
// here (the asking thread, the calendar service's calendar threads). Never
// destroyed, so a thread
// still reading as the process exits never meets a freed zone; a zone, once
// in the map, stays there unchanged.
struct ZoneCache {
    util::Mutex lock;
    std::map<std::string, std::unique_ptr<icaltimezone, ZoneDeleter>> zones GUARDED_BY(lock);
};

bool hasObservance(icaltimezone* zone)
{
    icalcomponent* description = libical::icaltimezone_get_component(zone);
    return description && (libical::icalcomponent_get_first_component(description, ICAL_XSTANDARD_COMPONENT) ||
                           libical::icalcomponent_get_first_component(description, ICAL_XDAYLIGHT_COMPONENT));
}

}  // namespace

icaltimezone* systemZone(const std::string& tzid)
{
    static ZoneCache* const cache = new ZoneCache;
    // Held while a zone loads too: two threads asking for the same TZID load
    // it once, and a load (a file of the zone database) takes well under a
    // millisecond.
    util::MutexLock guard(cache->lock);
    auto found = cache->zones.find(tzid);
    if (found == cache->zones.end()) found = cache->zones.emplace(tzid, findZone(tzid)).first;
    return found->second.get();
}

icaltimezone* systemZoneOfWindowsName(std::string_view tzid)
{
    for (std::string_view name : windowsZoneNames(tzid)) {
        if (icaltimezone* zone = systemZone(std::string(name))) return zone;
    }
    return nullptr;
}

std::optional<TimeFrame> frameOfZoneName(const std::string& tzid, icalcomponent* calendar)
{
    if (tzid.empty()) return std::nullopt;
    if (icaltimezone* zone = systemZone(tzid)) return TimeFrame::zone(zone);
    if (calendar) {
        icaltimezone* zone = libical::icalcomponent_get_timezone(calendar, tzid.c_str());
        if (zone && hasObservance(zone)) return TimeFrame::zone(zone);
    }
    if (auto offset = offsetOfZoneName(tzid)) return TimeFrame::offset(*offset);
    if (icaltimezone* zone = systemZoneOfWindowsName(tzid)) return TimeFrame::zone(zone);
    return std::nullopt;
}

}  // namespace platform::ical
