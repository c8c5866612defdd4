#include "platform/linux/bus/messages.h"

namespace platform::bus {
namespace {

constexpr std::string_view DAEMON_NAME = "org.freedesktop.DBus";
constexpr std::string_view DAEMON_PATH = "/org/freedesktop/DBus";
// The fixed part of every header: byte order, type, flags, version, body
// length, serial, length of the header field array.
constexpr std::size_t FIXED_HEADER = 16;

enum FieldCode : std::uint8_t {
    FIELD_PATH = 1,
    FIELD_INTERFACE = 2,
    FIELD_MEMBER = 3,
    FIELD_REPLY_SERIAL = 5,
    FIELD_DESTINATION = 6,
    FIELD_SIGNATURE = 8
};

constexpr std::size_t alignedTo(std::size_t at, std::size_t to) { return (at + to - 1) / to * to; }

class Writer {
public:
    void align(std::size_t to)
    {
        while (bytes.size() % to) bytes.push_back('\0');
    }
    void u32(std::uint32_t value)
    {
        align(4);
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
    }
    void u32At(std::size_t at, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
    }
    void string(std::string_view text)
    {
        u32(static_cast<std::uint32_t>(text.size()));
        bytes.append(text);
        bytes.push_back('\0');
    }
    void signature(std::string_view text)
    {
        bytes.push_back(static_cast<char>(text.size()));
        bytes.append(text);
        bytes.push_back('\0');
    }
    void field(FieldCode code, char type, std::string_view value)
    {
        align(8);
        bytes.push_back(static_cast<char>(code));
        signature(std::string_view(&type, 1));
        if (type == 'g') {
            signature(value);
        } else {
            string(value);
        }
    }

    std::string bytes;
};

// Reads values of one message between two offsets; alignment counts from
// the message's first byte. Nothing is read at or past the end.
class Reader {
public:
    Reader(std::string_view bytes, bool bigEndian, std::size_t at, std::size_t end)
        : bytes(bytes), bigEndian(bigEndian), at(at), end(end < bytes.size() ? end : bytes.size())
    {}

    bool align(std::size_t to)
    {
        const std::size_t next = alignedTo(at, to);
        if (next > end) return false;
        at = next;
        return true;
    }
    std::optional<std::uint8_t> byte()
    {
        if (at >= end) return std::nullopt;
        return static_cast<std::uint8_t>(bytes[at++]);
    }
    std::optional<std::uint32_t> u32()
    {
        if (!align(4) || end - at < 4) return std::nullopt;
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const auto octet = static_cast<std::uint8_t>(bytes[at + (bigEndian ? 3 - i : i)]);
            value |= static_cast<std::uint32_t>(octet) << (8 * i);
        }
        at += 4;
        return value;
    }
    std::optional<std::string_view> string()
    {
        const auto length = u32();
        if (!length) return std::nullopt;
        return text(*length);
    }
    std::optional<std::string_view> signature()
    {
        const auto length = byte();
        if (!length) return std::nullopt;
        return text(*length);
    }

    std::string_view bytes;
    bool bigEndian;
    std::size_t at;
    std::size_t end;

private:
    // Length bytes and the NUL after them.
    std::optional<std::string_view> text(std::uint32_t length)
    {
        if (end - at <= length || bytes[at + length] != '\0') return std::nullopt;
        const std::string_view result = bytes.substr(at, length);
        at += length + std::size_t{1};
        return result;
    }
};

std::uint32_t u32Of(std::string_view bytes, std::size_t at, bool bigEndian)
{
    Reader reader(bytes, bigEndian, at, at + 4);
    return *reader.u32();
}

// The header fields this client reads; the others are stepped over when
// their type is one a header field can have.
bool readHeaderFields(Message& message, std::size_t fieldsEnd)
{
    Reader reader(message.bytes, message.bigEndian, FIXED_HEADER, fieldsEnd);
    while (true) {
        reader.at = alignedTo(reader.at, 8);
        if (reader.at >= fieldsEnd) return true;
        const auto code = reader.byte();
        const auto type = reader.signature();
        if (!code || !type || type->size() != 1) return false;
        const bool wanted = *code == FIELD_REPLY_SERIAL || *code == FIELD_MEMBER || *code == FIELD_SIGNATURE;
        switch ((*type)[0]) {
        case 'u': {
            const auto value = reader.u32();
            if (!value) return false;
            if (*code == FIELD_REPLY_SERIAL) {
                message.replySerial = *value;
            } else if (wanted) {
                return false;
            }
            break;
        }
        case 's':
        case 'o': {
            const auto value = reader.string();
            if (!value) return false;
            if (*code == FIELD_MEMBER && (*type)[0] == 's') {
                message.member = *value;
            } else if (wanted) {
                return false;
            }
            break;
        }
        case 'g': {
            const auto value = reader.signature();
            if (!value) return false;
            if (*code == FIELD_SIGNATURE) {
                message.signature = *value;
            } else if (wanted) {
                return false;
            }
            break;
        }
        default: return false;
        }
    }
}

std::optional<Reader> bodyOf(const Message& message, std::string_view signature)
{
    if (message.signature != signature) return std::nullopt;
    return Reader(message.bytes, message.bigEndian, message.bodyStart, message.bytes.size());
}

}  // namespace

std::string daemonCall(std::uint32_t serial, std::string_view member, std::optional<std::string_view> argument)
{
    Writer writer;
    writer.bytes = {'l', static_cast<char>(METHOD_CALL), 0, 1};
    writer.u32(0);  // body length, set below
    writer.u32(serial);
    writer.u32(0);  // field array length, set below
    writer.field(FIELD_PATH, 'o', DAEMON_PATH);
    writer.field(FIELD_INTERFACE, 's', DAEMON_NAME);
    writer.field(FIELD_MEMBER, 's', member);
    writer.field(FIELD_DESTINATION, 's', DAEMON_NAME);
    if (argument) writer.field(FIELD_SIGNATURE, 'g', "s");
    writer.u32At(12, static_cast<std::uint32_t>(writer.bytes.size() - FIXED_HEADER));
    writer.align(8);
    const std::size_t bodyStart = writer.bytes.size();
    if (argument) writer.string(*argument);
    writer.u32At(4, static_cast<std::uint32_t>(writer.bytes.size() - bodyStart));
    return writer.bytes;
}

std::optional<std::size_t> messageLength(std::string_view buffered)
{
    if (buffered.empty()) return 0;
    if (buffered[0] != 'l' && buffered[0] != 'B') return std::nullopt;
    if (buffered.size() < FIXED_HEADER) return 0;
    const bool bigEndian = buffered[0] == 'B';
    const std::uint32_t bodyLength = u32Of(buffered, 4, bigEndian);
    const std::uint32_t fieldsLength = u32Of(buffered, 12, bigEndian);
    if (bodyLength > MAXIMUM_MESSAGE || fieldsLength > MAXIMUM_MESSAGE) return std::nullopt;
    const std::size_t total = alignedTo(FIXED_HEADER + fieldsLength, 8) + bodyLength;
    if (total > MAXIMUM_MESSAGE) return std::nullopt;
    return total;
}

std::optional<Message> parseMessage(std::string_view bytes)
{
    const auto length = messageLength(bytes);
    if (!length || *length == 0 || *length != bytes.size()) return std::nullopt;
    Message message;
    message.bytes = bytes;
    message.bigEndian = bytes[0] == 'B';
    message.type = static_cast<std::uint8_t>(bytes[1]);
    message.serial = u32Of(bytes, 8, message.bigEndian);
    const std::size_t fieldsEnd = FIXED_HEADER + u32Of(bytes, 12, message.bigEndian);
    message.bodyStart = alignedTo(fieldsEnd, 8);
    if (!readHeaderFields(message, fieldsEnd)) return std::nullopt;
    return message;
}

std::optional<bool> booleanBody(const Message& message)
{
    auto body = bodyOf(message, "b");
    if (!body) return std::nullopt;
    const auto value = body->u32();
    if (!value || *value > 1) return std::nullopt;
    return *value == 1;
}

std::optional<std::vector<std::string_view>> stringArrayBody(const Message& message)
{
    auto body = bodyOf(message, "as");
    if (!body) return std::nullopt;
    const auto arrayLength = body->u32();
    if (!arrayLength || *arrayLength > body->end - body->at) return std::nullopt;
    Reader elements(message.bytes, message.bigEndian, body->at, body->at + *arrayLength);
    std::vector<std::string_view> strings;
    while (elements.at < elements.end) {
        const auto text = elements.string();
        if (!text) return std::nullopt;
        strings.push_back(*text);
    }
    return strings;
}

std::optional<std::string_view> stringBody(const Message& message)
{
    auto body = bodyOf(message, "s");
    if (!body) return std::nullopt;
    return body->string();
}

}  // namespace platform::bus
