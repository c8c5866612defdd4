// A test recorder: opens a number of record streams on one source from one
// process, optionally started corked, prints "ready" once all of them run,
// and keeps reading (and dropping) until it is killed.
//
//   watcher_test_recorder SOURCE STREAMS [corked]

#include <pulse/pulseaudio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Recorder {
    std::string source;
    int streams = 1;
    bool corked = false;
    int ready = 0;
    std::vector<pa_stream*> open;
};

void onRead(pa_stream* stream, std::size_t, void*)
{
    const void* data = nullptr;
    std::size_t size = 0;
    while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &size) == 0 && size > 0) {
        pa_stream_drop(stream);
    }
}

void onStreamState(pa_stream* stream, void* userdata)
{
    auto& recorder = *static_cast<Recorder*>(userdata);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY && ++recorder.ready == recorder.streams) {
        std::printf("ready\n");
        std::fflush(stdout);
    } else if (state == PA_STREAM_FAILED) {
        std::exit(3);
    }
}

void onContextState(pa_context* context, void* userdata)
{
    auto& recorder = *static_cast<Recorder*>(userdata);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
        std::exit(2);
    }
    if (state != PA_CONTEXT_READY) {
        return;
    }
    const pa_sample_spec spec{PA_SAMPLE_S16LE, 8000, 1};
    const auto flags = recorder.corked ? PA_STREAM_START_CORKED : PA_STREAM_NOFLAGS;
    for (int i = 0; i < recorder.streams; ++i) {
        pa_stream* stream = pa_stream_new(context, ("record " + std::to_string(i)).c_str(), &spec, nullptr);
        pa_stream_set_state_callback(stream, onStreamState, &recorder);
        pa_stream_set_read_callback(stream, onRead, &recorder);
        if (pa_stream_connect_record(stream, recorder.source.c_str(), nullptr, flags) < 0) {
            std::exit(3);
        }
        recorder.open.push_back(stream);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SOURCE STREAMS [corked]\n", argv[0]);
        return 2;
    }
    Recorder recorder;
    recorder.source = argv[1];
    recorder.streams = std::atoi(argv[2]);
    recorder.corked = argc > 3 && std::strcmp(argv[3], "corked") == 0;
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "watcher test recorder");
    pa_context_set_state_callback(context, onContextState, &recorder);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return 2;
    }
    return pa_mainloop_run(loop, nullptr);
}
