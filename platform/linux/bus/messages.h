#pragma once
// The few bus messages the name questions need, as bytes: method calls on
// the bus daemon written little-endian, and any message read back (either
// byte order) down to its kind, serials, member, signature and body. Pure:
// no socket, so every reading here can be fuzzed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::bus {

enum MessageType : std::uint8_t { METHOD_CALL = 1, METHOD_RETURN = 2, ERROR = 3, SIGNAL = 4 };

// Longer messages are not from a bus daemon answering these questions.
constexpr std::uint32_t MAXIMUM_MESSAGE = 8u << 20;

// A call of the daemon's own interface, with one string argument or none.
std::string daemonCall(std::uint32_t serial, std::string_view member, std::optional<std::string_view> argument);

// A message read back. Every view points into the bytes it was read from.
struct Message {
    std::uint8_t type = 0;
    std::uint32_t serial = 0;
    std::optional<std::uint32_t> replySerial;
    std::string_view member;
    std::string_view signature;  // of the body; empty for none
    bool bigEndian = false;
    std::string_view bytes;  // the whole message: values align from its start
    std::size_t bodyStart = 0;
};

// The length of the message the bytes start with: 0 while too few bytes
// have come to tell, nothing when they cannot start a message.
std::optional<std::size_t> messageLength(std::string_view buffered);

// The message that is exactly these bytes; nothing when its header is not
// well formed.
std::optional<Message> parseMessage(std::string_view bytes);

// The body of a reply that is one boolean ("b").
std::optional<bool> booleanBody(const Message& message);
// The body of a reply that is one array of strings ("as").
std::optional<std::vector<std::string_view>> stringArrayBody(const Message& message);
// The body of a call with one string argument ("s").
std::optional<std::string_view> stringBody(const Message& message);

}  // namespace platform::bus
