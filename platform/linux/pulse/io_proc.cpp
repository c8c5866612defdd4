// IO procs: a registered block fed by a record stream on the monitor of the
// aggregate device's sink. The block runs on the client thread, with the
// loop's lock held, once for every piece of audio the server hands over.

#include <array>

#include "platform/linux/pulse/backend_call.h"
#include "platform/linux/pulse/io_proc.h"
#include "platform/util/host_identity.h"

namespace platform {

namespace {

using pulse::failureStatus;
using pulse::Objects;
using pulse::Session;
using pulse::SUCCESS;

// One fragment is one frame's worth of input: a 100 ms frame is exactly
// 100 ms of input at every rate, and both count from the stream's first
// sample, so a fragment ends where a frame ends. pipewire-pulse hands the
// audio over in whole fragments and takes the fragment as the stream's
// latency, so its graph runs no faster for the capture than a 100 ms quantum
// allows (other clients may ask for faster). PulseAudio runs the monitor, and
// so the sink, at the fragment's latency (see the flags below) and hands over
// each piece the sink commits, at most a fragment at a time.
constexpr pa_usec_t FRAGMENT_TIME = 100 * PA_USEC_PER_MSEC;

// Zeros handed on in place of a hole, so sample time stays continuous.
alignas(16) constexpr std::array<std::uint8_t, 16384> SILENCE{};

void handOn(IOProc& proc, std::uint32_t channels, const void* data, std::size_t bytes) REQUIRES(pulse::loopLock)
{
    AudioBuffer buffer{channels, static_cast<std::uint32_t>(bytes), const_cast<void*>(data)};
    const AudioBufferList input{1, &buffer};
    AudioBufferList output{0, nullptr};
    const AudioTimeStamp now{proc.sampleTime, 0};
    proc.block(&now, &input, &now, &output, &now);
    proc.sampleTime += double(bytes / (sizeof(float) * channels));
}

void handOnSilence(IOProc& proc, std::uint32_t channels, std::size_t bytes) REQUIRES(pulse::loopLock)
{
    const std::size_t frameBytes = sizeof(float) * channels;
    const std::size_t chunk = SILENCE.size() / frameBytes * frameBytes;
    for (std::size_t left = bytes / frameBytes * frameBytes; left > 0;) {
        const std::size_t piece = left < chunk ? left : chunk;
        handOn(proc, channels, SILENCE.data(), piece);
        left -= piece;
    }
}

// Hands on everything queued before returning, so no audio waits in the
// client for a later wake-up.
void onReadable(pa_stream* stream, std::size_t, void* userdata) REQUIRES(pulse::loopLock)
{
    auto& proc = *static_cast<IOProc*>(userdata);
    // The aggregate outlives its streams: destroying it stops them first.
    const pulse::AggregateRecord* aggregate = Objects::shared().aggregate(proc.device);
    if (aggregate == nullptr) return;
    const std::uint32_t channels = aggregate->format.spec.channels;
    const void* data = nullptr;
    std::size_t bytes = 0;
    while (libpulse::pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
        if (data != nullptr) {
            handOn(proc, channels, data, bytes);
        } else {
            handOnSilence(proc, channels, bytes);
        }
        libpulse::pa_stream_drop(stream);
    }
}

void onStreamState(pa_stream* stream, void* userdata) REQUIRES(pulse::loopLock)
{
    auto& proc = *static_cast<IOProc*>(userdata);
    Session& session = Session::shared();
    session.signal();
    // The stream may not move, so it fails when its sink goes away; the
    // capture is then rebuilt on whatever the default sink is now. A lost
    // connection is reported by the session itself, once.
    if (libpulse::pa_stream_get_state(stream) == PA_STREAM_FAILED && proc.running && session.contextGood()) {
        proc.running = false;
        session.notifyChange();
    }
}

pa_stream* newRecordStream(Session& session, const pulse::AggregateRecord& aggregate) REQUIRES(pulse::loopLock)
{
    pa_proplist* properties = libpulse::pa_proplist_new();
    libpulse::pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, platform::util::AUDIO_ID);
    pa_stream* stream = libpulse::pa_stream_new_with_proplist(
        session.context(), aggregate.name.c_str(), &aggregate.format.spec, &aggregate.format.map, properties);
    libpulse::pa_proplist_free(properties);
    return stream;
}

// Disconnects the proc's stream and waits until the server has let it go.
void stopStream(Session& session, IOProc& proc) REQUIRES(pulse::loopLock)
{
    pa_stream* const stream = proc.stream;
    if (stream == nullptr) {
        return;
    }
    proc.running = false;
    libpulse::pa_stream_set_read_callback(stream, nullptr, nullptr);
    const pa_stream_state_t state = libpulse::pa_stream_get_state(stream);
    if (PA_STREAM_IS_GOOD(state) && libpulse::pa_stream_disconnect(stream) == 0) {
        session.waitUntil([stream] { return !PA_STREAM_IS_GOOD(libpulse::pa_stream_get_state(stream)); });
    }
    libpulse::pa_stream_set_state_callback(stream, nullptr, nullptr);
    libpulse::pa_stream_unref(stream);
    proc.stream = nullptr;
}

OSStatus startStream(Session& session, IOProc& proc, const pulse::AggregateRecord& aggregate) REQUIRES(pulse::loopLock)
{
    if (const OSStatus status = session.connect(); status != SUCCESS) {
        return status;
    }
    pa_stream* const stream = newRecordStream(session, aggregate);
    if (stream == nullptr) {
        return session.lastFailure();
    }
    proc.stream = stream;
    libpulse::pa_stream_set_state_callback(stream, onStreamState, &proc);
    libpulse::pa_stream_set_read_callback(stream, onReadable, &proc);

    pa_buffer_attr buffering{};
    buffering.maxlength = std::uint32_t(-1);
    buffering.tlength = std::uint32_t(-1);
    buffering.prebuf = std::uint32_t(-1);
    buffering.minreq = std::uint32_t(-1);
    buffering.fragsize = std::uint32_t(libpulse::pa_usec_to_bytes(FRAGMENT_TIME, &aggregate.format.spec));
    // A moved monitor stream could end up recording a microphone: never move.
    // Adjusting the latency makes PulseAudio give the monitor the fragment's
    // latency. The sink hands its monitor only what it can no longer rewrite,
    // so without a latency of its own the capture's audio would wait in the
    // server for as long as the sink's players allow, up to seconds.
    const auto flags = pa_stream_flags_t(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY);
    if (libpulse::pa_stream_connect_record(stream, aggregate.monitorSource.c_str(), &buffering, flags) == 0) {
        session.waitUntil([stream] { return libpulse::pa_stream_get_state(stream) != PA_STREAM_CREATING; });
    }
    if (libpulse::pa_stream_get_state(stream) != PA_STREAM_READY) {
        const OSStatus status = session.lastFailure();
        stopStream(session, proc);
        return status;
    }
    proc.running = true;
    return SUCCESS;
}

// Finds the proc when it is a live registration on the device.
auto procOf(AudioObjectID device, AudioDeviceIOProcID id)
{
    return [device, id](Objects& objects) REQUIRES(pulse::loopLock) { return objects.proc(device, id); };
}

}  // namespace

OSStatus AudioDeviceCreateIOProcIDWithBlock(AudioDeviceIOProcID* outID, AudioObjectID device,
                                            platform::util::Queue* queue, AudioDeviceIOBlock block)
{
    // The block always runs on the client thread; handing it to a queue is
    // not offered.
    return pulse::objectCall(
        pulse::invalidUnless(outID != nullptr && block && queue == nullptr),
        [device](Objects& objects) REQUIRES(pulse::loopLock) { return objects.aggregate(device); },
        [&](Session&, pulse::AggregateRecord&) REQUIRES(pulse::loopLock) {
            *outID = Objects::shared().addProc(device, std::move(block));
            return SUCCESS;
        });
}

OSStatus AudioDeviceDestroyIOProcID(AudioObjectID device, AudioDeviceIOProcID id)
{
    return pulse::objectCall(pulse::NOT_REFUSED, procOf(device, id),
                             [](Session& session, IOProc& proc) REQUIRES(pulse::loopLock) {
                                 stopStream(session, proc);
                                 Objects::shared().removeProc(&proc);
                                 return SUCCESS;
                             });
}

OSStatus AudioDeviceStart(AudioObjectID device, AudioDeviceIOProcID id)
{
    return pulse::objectCall(pulse::NOT_REFUSED, procOf(device, id),
                             [device](Session& session, IOProc& proc) REQUIRES(pulse::loopLock) {
                                 const pulse::AggregateRecord* const aggregate = Objects::shared().aggregate(device);
                                 if (aggregate == nullptr) {
                                     return failureStatus(PA_ERR_NOENTITY);
                                 }
                                 if (proc.stream != nullptr) {
                                     return SUCCESS;
                                 }
                                 return startStream(session, proc, *aggregate);
                             });
}

OSStatus AudioDeviceStop(AudioObjectID device, AudioDeviceIOProcID id)
{
    return pulse::objectCall(pulse::NOT_REFUSED, procOf(device, id),
                             [](Session& session, IOProc& proc) REQUIRES(pulse::loopLock) {
                                 stopStream(session, proc);
                                 return SUCCESS;
                             });
}

namespace pulse {

void stopStreamsOf(Session& session, AudioObjectID device) REQUIRES(pulse::loopLock)
{
    for (IOProc* proc : Objects::shared().procsOf(device)) {
        stopStream(session, *proc);
        Objects::shared().removeProc(proc);
    }
}

}  // namespace pulse

}  // namespace platform
