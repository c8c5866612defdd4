#pragma once
// One question about a well-known name, as the talk with the bus daemon it
// takes: authentication, Hello, then NameHasOwner and, when asked,
// ListActivatableNames. Only bytes in and out; the socket is the caller's,
// so the whole reading of the daemon's answers can be fuzzed.
//
// The calls go out only once Hello has been answered: a filtering bus proxy
// (the one a Flatpak sandbox talks through) numbers a client's messages
// anew once it has seen Hello's reply, and until then it answers calls
// under serials the client never sent. Replies are matched by their reply
// serial; anything else that arrives (signals, the proxy's own traffic) is
// stepped over.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/linux/bus/messages.h"

namespace platform::bus {

enum class Question { HasOwner, OwnedOrActivatable };

enum class Outcome {
    Pending,
    Yes,
    No,
    Failed  // refused, malformed, or closed before an answer
};

class NameQuery {
public:
    NameQuery(std::string name, Question question, uid_t user);

    // What to send now: the authentication at first, Hello once the daemon
    // accepted it, the calls once Hello was answered, then nothing. Take
    // until it gives nothing: bytes that came ahead are read as it goes.
    std::string takeOutgoing();
    // Takes bytes the daemon sent, in pieces of any size.
    Outcome received(std::string_view bytes);
    // The daemon closed the connection.
    Outcome closed();

    Outcome outcome() const { return result; }

private:
    enum class Stage { Start, Authenticating, HelloDue, Greeting, CallsDue, Asked };

    void readAuthentication();
    void readMessages();
    void answered(const Message& reply);

    const std::string name;
    const Question question;
    const uid_t user;
    Stage stage = Stage::Start;
    Outcome result = Outcome::Pending;
    std::string buffered;  // received and not yet read
    bool ownerAnswered = false;
    bool activatableAnswered = false;
};

}  // namespace platform::bus
