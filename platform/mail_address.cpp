#include "platform/mail_address.h"

#include "platform/util/percent_decoding.h"
#include "platform/util/text_case.h"

namespace platform {
namespace {

constexpr std::size_t MAILTO_PREFIX_LENGTH = 7;  // "mailto:"

}  // namespace

std::optional<std::string> addressOf(const URL& url)
{
    auto scheme = url.scheme();
    if (!scheme || platform::util::lowercased(*scheme) != "mailto") return std::nullopt;
    const std::string rest = url.absoluteString.substr(MAILTO_PREFIX_LENGTH);
    const std::string address = platform::util::removingPercentEncoding(rest).value_or(rest);
    if (address.find('@') == std::string::npos) return std::nullopt;
    return platform::util::lowercased(address);
}

}  // namespace platform
