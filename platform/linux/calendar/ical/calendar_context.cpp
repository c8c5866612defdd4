#include "platform/linux/calendar/ical/calendar_context.h"

#include "platform/mail_address.h"
#include "platform/util/text_case.h"

namespace platform::ical {
namespace {

std::string_view trimmed(std::string_view text)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<std::string> ownerAddressForm(std::string_view address)
{
    std::string url(trimmed(address));
    if (platform::util::lowercased(url.substr(0, 7)) != "mailto:") url.insert(0, "mailto:");
    return platform::addressOf(platform::URL{url});
}

void addOwnerAddress(std::vector<std::string>& addresses, std::string_view address)
{
    if (auto form = ownerAddressForm(address)) addresses.push_back(std::move(*form));
}

CalendarContext calendarContext(std::optional<std::string> title, std::vector<std::string> userAddresses,
                                const std::vector<std::string>& calendarAddresses)
{
    CalendarContext context{std::make_shared<const platform::EKCalendar>(platform::EKCalendar{std::move(title)}),
                            std::move(userAddresses)};
    for (const std::string& address : calendarAddresses) addOwnerAddress(context.ownerAddresses, address);
    return context;
}

}  // namespace platform::ical
