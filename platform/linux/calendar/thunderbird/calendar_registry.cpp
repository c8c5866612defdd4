#include "platform/linux/calendar/thunderbird/calendar_registry.h"

#include <algorithm>
#include <set>
#include <tuple>

namespace platform::thunderbird {
namespace {

constexpr const char* REGISTRY = "calendar.registry.";
constexpr const char* IDENTITY = "mail.identity.";
constexpr const char* ADDRESS = ".useremail";

std::vector<std::string> allIdentityAddresses(const Preferences& preferences)
{
    std::vector<std::string> addresses;
    for (const auto& [name, value] : preferences.withPrefix(IDENTITY)) {
        if (name.ends_with(ADDRESS) && !value.empty()) addresses.push_back(value);
    }
    return addresses;
}

}  // namespace

std::vector<RegisteredCalendar> registeredCalendars(const Preferences& preferences)
{
    std::set<std::string> ids;
    const std::string prefix = REGISTRY;
    for (const auto& [name, value] : preferences.withPrefix(prefix)) {
        const auto dot = name.find('.', prefix.size());
        if (dot != std::string::npos) ids.insert(name.substr(prefix.size(), dot - prefix.size()));
    }
    std::vector<RegisteredCalendar> calendars;
    for (const auto& id : ids) {
        const std::string key = prefix + id + ".";
        if (preferences.isTrue(key + "disabled")) continue;
        const auto type = preferences.value(key + "type");
        if (!type) continue;
        Store store = Store::Local;
        if (*type != "storage") {
            if (!preferences.isTrue(key + "cache.enabled")) continue;
            store = Store::Cache;
        }
        RegisteredCalendar calendar{id, preferences.value(key + "name").value_or(""), store, {}};
        const auto identity = preferences.value(key + "imip.identity.key");
        const auto address =
            identity && !identity->empty() ? preferences.value(IDENTITY + *identity + ADDRESS) : std::nullopt;
        if (address && !address->empty()) {
            calendar.ownerAddresses.push_back(*address);
        } else {
            calendar.ownerAddresses = allIdentityAddresses(preferences);
        }
        calendars.push_back(std::move(calendar));
    }
    std::stable_sort(calendars.begin(), calendars.end(), [](const RegisteredCalendar& a, const RegisteredCalendar& b) {
        return std::tie(a.title, a.id) < std::tie(b.title, b.id);
    });
    return calendars;
}

}  // namespace platform::thunderbird
