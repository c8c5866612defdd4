#include "platform/linux/bus/name_query.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace platform::bus {
namespace {

constexpr std::uint32_t HELLO = 1;
constexpr std::uint32_t HAS_OWNER = 2;
constexpr std::uint32_t ACTIVATABLE = 3;
// The daemon's answer to the authentication is one short line.
constexpr std::size_t MAXIMUM_LINE = 4096;

std::string hexOf(std::string_view text)
{
    static constexpr char HEX[] = "0123456789abcdef";
    std::string result;
    for (unsigned char c : text) {
        result += HEX[c >> 4];
        result += HEX[c & 15];
    }
    return result;
}

}  // namespace

NameQuery::NameQuery(std::string name, Question question, uid_t user)
    : name(std::move(name)), question(question), user(user)
{}

std::string NameQuery::takeOutgoing()
{
    if (result != Outcome::Pending) return {};
    switch (stage) {
    case Stage::Start:
        stage = Stage::Authenticating;
        // The daemon knows who we are from the socket; we only say which
        // user that is.
        return std::string(1, '\0') + "AUTH EXTERNAL " + hexOf(std::to_string(user)) + "\r\n";
    case Stage::HelloDue: {
        stage = Stage::Greeting;
        std::string hello = "BEGIN\r\n" + daemonCall(HELLO, "Hello", std::nullopt);
        // A peer may have answered ahead; those bytes wait until now.
        readMessages();
        return hello;
    }
    case Stage::CallsDue: {
        stage = Stage::Asked;
        std::string calls = daemonCall(HAS_OWNER, "NameHasOwner", name);
        if (question == Question::OwnedOrActivatable) {
            calls += daemonCall(ACTIVATABLE, "ListActivatableNames", std::nullopt);
        }
        readMessages();
        return calls;
    }
    case Stage::Authenticating:
    case Stage::Greeting:
    case Stage::Asked: return {};
    }
    return {};
}

Outcome NameQuery::received(std::string_view bytes)
{
    if (result != Outcome::Pending) return result;
    buffered.append(bytes);
    if (stage == Stage::Start || stage == Stage::Authenticating) readAuthentication();
    if (result == Outcome::Pending && (stage == Stage::Greeting || stage == Stage::Asked)) readMessages();
    return result;
}

Outcome NameQuery::closed()
{
    if (result == Outcome::Pending) result = Outcome::Failed;
    return result;
}

void NameQuery::readAuthentication()
{
    const auto end = buffered.find("\r\n");
    if (end == std::string::npos) {
        // The last byte may be the CR of a line just within the limit.
        if (buffered.size() > MAXIMUM_LINE + 1) result = Outcome::Failed;
        return;
    }
    if (buffered.compare(0, 3, "OK ") != 0 || end > MAXIMUM_LINE) {
        result = Outcome::Failed;
        return;
    }
    buffered.erase(0, end + 2);
    stage = Stage::HelloDue;
}

void NameQuery::readMessages()
{
    std::size_t read = 0;
    // What follows Hello's reply is read once the calls are out.
    while (result == Outcome::Pending && stage != Stage::CallsDue) {
        const std::string_view rest = std::string_view(buffered).substr(read);
        const auto length = messageLength(rest);
        if (!length) {
            result = Outcome::Failed;
            break;
        }
        if (*length == 0 || rest.size() < *length) break;
        const auto message = parseMessage(rest.substr(0, *length));
        if (!message) {
            result = Outcome::Failed;
            break;
        }
        answered(*message);
        read += *length;
    }
    buffered.erase(0, read);
}

void NameQuery::answered(const Message& reply)
{
    if ((reply.type != METHOD_RETURN && reply.type != ERROR) || !reply.replySerial) return;
    const bool returned = reply.type == METHOD_RETURN;
    if (stage == Stage::Greeting) {
        // Nothing but Hello's reply is awaited before the calls go out.
        if (*reply.replySerial != HELLO) return;
        if (returned) {
            stage = Stage::CallsDue;
        } else {
            result = Outcome::Failed;
        }
        return;
    }
    if (stage != Stage::Asked) return;
    if (*reply.replySerial == HAS_OWNER) {
        ownerAnswered = true;
        if (returned && booleanBody(reply) == true) result = Outcome::Yes;
    } else if (*reply.replySerial == ACTIVATABLE && question == Question::OwnedOrActivatable) {
        activatableAnswered = true;
        const auto names = returned ? stringArrayBody(reply) : std::nullopt;
        if (names && std::find(names->begin(), names->end(), name) != names->end()) result = Outcome::Yes;
    }
    const bool allAnswered = ownerAnswered && (question == Question::HasOwner || activatableAnswered);
    if (result == Outcome::Pending && allAnswered) result = Outcome::No;
}

}  // namespace platform::bus
