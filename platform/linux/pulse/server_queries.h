#pragma once
// Questions to the sound server that the callers wait for. The caller holds
// the session lock; each returns 0 or the server's error code.

#include <pulse/pulseaudio.h>

#include <string>

#include "platform/linux/pulse/loop_lock.h"
#include "platform/linux/pulse/session.h"

namespace platform::pulse {

// What a capture records: 32-bit float at a sink's rate and channel layout.
struct StreamFormat {
    pa_sample_spec spec{};
    pa_channel_map map{};
};

struct SinkFacts {
    std::string name;
    std::string description;
    std::string monitorSource;
    StreamFormat format;
};

// The default sink's name ("" when the server names none) and the server's
// default format, in 32-bit float.
struct ServerFacts {
    std::string defaultSink;
    StreamFormat defaultFormat;
};

OSStatus queryServer(Session& session, ServerFacts& facts) REQUIRES(loopLock);
OSStatus querySink(Session& session, const std::string& name, SinkFacts& facts) REQUIRES(loopLock);

// The default sink, to build a capture on. While the server names none, a
// placeholder, or a sink that is already gone, it asks again for up to two
// seconds: after the default sink is removed, PipeWire names a placeholder
// until its session manager has picked the next default, a few milliseconds
// later. found tells whether a real default came (then sink describes it);
// server holds the last answer either way. Fails only when the server does.
OSStatus awaitDefaultSink(Session& session, ServerFacts& server, SinkFacts& sink, bool& found) REQUIRES(loopLock);

}  // namespace platform::pulse
