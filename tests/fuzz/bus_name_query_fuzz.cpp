// The bus daemon's side of a name question, as arbitrary bytes.
//
// - The whole talk: the bytes fed at once and fed in pieces of varying size
//   must give the same outcome, an outcome once reached never changes, and
//   the calls sent once the daemon accepted us read back as the calls meant;
//   there is no answer unless the daemon accepted us.
// - Each message of the talk, read from a buffer of exactly its size (so
//   the sanitizer sees any read past it): every part read lies inside it.
// - A call built around the input as its argument reads back exactly.
//
// The seed corpus is what the helper read from a real dbus-daemon (a private
// session bus, EXTERNAL authentication) answering `--calendar status`,
// recorded with `strace -e trace=recvfrom -xx` and the received bytes joined:
// nothing-listed (no calendar service installed), service-activatable (its
// service files installed), service-running (the registry started first),
// authentication-refused (a bus that takes ANONYMOUS only). The proxy-*
// recordings are the same three talks through xdg-dbus-proxy --filter
// --talk=org.gnome.evolution.dataserver.*, as from inside a Flatpak sandbox:
// the proxy answers under serials of its own numbering and shows only the
// names its rules allow.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/linux/bus/messages.h"
#include "platform/linux/bus/name_query.h"

using namespace platform::bus;

namespace {

// The name the corpus was recorded asking about.
constexpr std::string_view NAME = "org.gnome.evolution.dataserver.Sources5";

// The line of a failed check, without std::source_location (clang 14 with
// this standard library lacks it).
void check(bool condition, unsigned line = __builtin_LINE())
{
    if (condition) return;
    std::fprintf(stderr, "check failed at line %u\n", line);
    std::abort();
}

bool inside(std::string_view part, std::string_view whole)
{
    return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

// One call of the daemon's interface at the start of sent, read back and
// taken off.
void checkCall(std::string_view& sent, std::uint32_t serial, std::string_view member)
{
    const auto length = messageLength(sent);
    check(length && *length > 0 && *length <= sent.size());
    const auto call = parseMessage(sent.substr(0, *length));
    check(call && call->type == METHOD_CALL && call->serial == serial && call->member == member);
    check((stringBody(*call) == NAME) == (member == "NameHasOwner"));
    sent.remove_prefix(*length);
}

// What a query sends once authenticated, read back: Hello alone, and the
// questions only after it.
void checkSent(std::string_view sent, bool calls)
{
    if (!calls) {
        constexpr std::string_view BEGIN = "BEGIN\r\n";
        check(sent.substr(0, BEGIN.size()) == BEGIN);
        sent.remove_prefix(BEGIN.size());
        checkCall(sent, 1, "Hello");
    } else {
        checkCall(sent, 2, "NameHasOwner");
        checkCall(sent, 3, "ListActivatableNames");
    }
    check(sent.empty());
}

class Talk {
public:
    Talk() : query(std::string(NAME), Question::OwnedOrActivatable, 1000)
    {
        check(query.takeOutgoing() == std::string_view("\0AUTH EXTERNAL 31303030\r\n", 25));
    }

    void feed(std::string_view bytes)
    {
        const Outcome before = query.outcome();
        const Outcome after = query.received(bytes);
        check(before == Outcome::Pending || after == before);
        for (std::string sent; !(sent = query.takeOutgoing()).empty();) {
            check(!sentCalls);
            checkSent(sent, sentHello);
            sentCalls = sentHello;
            sentHello = true;
        }
    }

    Outcome end()
    {
        const Outcome before = query.outcome();
        const Outcome after = query.closed();
        check(after == (before == Outcome::Pending ? Outcome::Failed : before));
        return after;
    }

    NameQuery query;
    bool sentHello = false;
    bool sentCalls = false;
};

void checkTalk(std::string_view bytes, const std::uint8_t* data, std::size_t size)
{
    Talk whole;
    whole.feed(bytes);
    Talk pieces;
    std::uint32_t state = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) state = (state ^ data[i]) * 16777619u;
    for (std::size_t at = 0; at < bytes.size();) {
        state = state * 1103515245u + 12345u;
        const std::size_t piece = 1 + (state >> 16) % 64;
        pieces.feed(bytes.substr(at, piece));
        at += piece;
    }
    const Outcome outcome = whole.end();
    check(pieces.end() == outcome);
    // An answer only after the daemon accepted us and the questions went
    // out.
    check(outcome == Outcome::Failed || (bytes.substr(0, 3) == "OK " && whole.sentCalls && pieces.sentCalls));
}

void checkMessage(std::string_view exact)
{
    const auto message = parseMessage(exact);
    if (!message) return;
    check(messageLength(exact) == exact.size());
    check(message->bytes == exact && message->bodyStart <= exact.size() && message->bodyStart % 8 == 0);
    check(inside(message->member, exact) && inside(message->signature, exact));
    check(message->bigEndian == (exact[0] == 'B'));
    if (const auto strings = stringArrayBody(*message)) {
        for (const auto text : *strings) {
            check(inside(text, exact) && message->bytes.data() + message->bodyStart <= text.data());
        }
    }
    if (const auto text = stringBody(*message)) check(inside(*text, exact));
    (void)booleanBody(*message);
}

// Every message after the authentication line, each from a buffer of its
// own exact size.
void checkMessages(std::string_view bytes)
{
    const auto line = bytes.find("\r\n");
    if (line == std::string_view::npos) return;
    bytes.remove_prefix(line + 2);
    while (true) {
        const auto length = messageLength(bytes);
        if (!length || *length == 0 || *length > bytes.size()) return;
        const auto copy = std::make_unique<char[]>(*length);
        std::memcpy(copy.get(), bytes.data(), *length);
        checkMessage(std::string_view(copy.get(), *length));
        bytes.remove_prefix(*length);
    }
}

void checkRoundTrip(std::string_view bytes)
{
    std::uint32_t serial = 0;
    std::memcpy(&serial, bytes.data(), std::min<std::size_t>(bytes.size(), 4));
    const std::string call = daemonCall(serial, "NameHasOwner", bytes);
    const auto message = parseMessage(call);
    check(message && message->type == METHOD_CALL && message->serial == serial && !message->replySerial);
    check(message->member == "NameHasOwner" && message->signature == "s" && stringBody(*message) == bytes);
    check(!booleanBody(*message) && !stringArrayBody(*message));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    checkTalk(bytes, data, size);
    checkMessages(bytes);
    checkMessage(bytes);
    checkRoundTrip(bytes);
    return 0;
}
