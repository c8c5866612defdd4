#pragma once
// One question about a well-known name, as the talk with the bus daemon it
// takes: authentication, Hello, then NameHasOwner and, when asked,
// ListActivatableNames. Only bytes in and out; the socket is the caller's,
// so the whole reading of the daemon's answers can be fuzzed.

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

    // What to send now: the authentication at first, the calls once the
    // daemon accepted it, then nothing.
    std::string takeOutgoing();
    // Takes bytes the daemon sent, in pieces of any size.
    Outcome received(std::string_view bytes);
    // The daemon closed the connection.
    Outcome closed();

    Outcome outcome() const { return result; }

private:
    enum class Stage { Start, Authenticating, CallsDue, Asked };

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
