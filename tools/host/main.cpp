// talvenor-host: plays the host's part. It starts the helper on a private
// socket, prints every status Message, shows the level of what is heard,
// writes the PCM to a 24 kHz mono 16-bit WAV file, hangs up once it holds the
// length of audio asked for or on Ctrl-C and reports how the helper ended.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/host/helper_process.h"
#include "tools/host/level_meter.h"
#include "tools/host/options.h"
#include "tools/host/wav_writer.h"

namespace {

volatile std::sig_atomic_t interrupted = 0;

void onInterrupt(int) { interrupted = 1; }

// Without SA_RESTART, so a Ctrl-C also cuts short the wait for a frame.
void catchInterrupt()
{
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int failWith(const std::string& message)
{
    std::fprintf(stderr, "talvenor-host: %s\n", message.c_str());
    return 1;
}

// The helper beside this program (a build tree), else where it is installed.
std::string defaultHelper()
{
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const auto beside = self.parent_path() / "talvenor-helper";
        if (::access(beside.c_str(), X_OK) == 0) return beside.string();
    }
    return TALVENOR_INSTALLED_HELPER;
}

bool isFailure(const std::string& text)
{
    const auto message = nlohmann::json::parse(text, nullptr, false);
    return message.is_object() && message.value("type", "") == "failed";
}

struct Recording {
    bool helperEnded = false;
    bool helperFailed = false;
};

Recording receive(host::HelperProcess& helper, host::WavWriter& wav, const host::Options& options)
{
    host::LevelMeter meter(stdout, ::isatty(STDOUT_FILENO) == 1);
    // The length asked for is the audio's: the helper needs a moment to
    // reach the sound server and start its capture, and a wall clock started
    // at the connection would cut that moment off the recording.
    Recording recording;
    host::Frame frame;
    while (interrupted == 0 && (!options.seconds || wav.seconds() < *options.seconds)) {
        const auto read = helper.readFrame(frame, 100);
        if (read == host::HelperProcess::Read::Ended) {
            recording.helperEnded = true;
            break;
        }
        if (read == host::HelperProcess::Read::Idle) {
            continue;
        }
        if (frame.kind == 1) {
            meter.interrupt();
            const std::string text(frame.payload.begin(), frame.payload.end());
            std::printf("helper: %s\n", text.c_str());
            std::fflush(stdout);
            recording.helperFailed = recording.helperFailed || isFailure(text);
        } else {
            wav.append(frame.payload.data(), frame.payload.size());
            meter.show(frame.payload.data(), frame.payload.size(), wav.seconds());
        }
    }
    meter.interrupt();
    return recording;
}

int record(const host::Options& options)
{
    const std::string helperPath = options.helper.empty() ? defaultHelper() : options.helper;
    if (::access(helperPath.c_str(), X_OK) != 0) {
        return failWith("no helper program at " + helperPath + " (build it, or name it with --helper PATH)");
    }
    host::WavWriter wav(options.output);
    if (!wav.ok()) {
        return failWith("cannot write " + options.output + ": " + wav.error());
    }
    catchInterrupt();
    host::HelperProcess helper;
    if (!helper.start(helperPath) || !helper.accept(10000)) {
        return failWith(helper.error());
    }

    const Recording recording = receive(helper, wav, options);
    helper.hangUp();
    auto status = helper.waitForExit(5000);
    if (!status) {
        return failWith("the helper did not end within 5 s of the hang-up");
    }
    if (!wav.finish()) {
        return failWith("cannot write " + options.output + ": " + wav.error());
    }
    std::printf("wrote %s: %.1f s of audio\n", options.output.c_str(), wav.seconds());
    std::printf("helper %s\n", host::describeStatus(*status).c_str());
    const bool cleanExit = WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    if (!cleanExit || recording.helperFailed) {
        return failWith(std::string("the helper failed") +
                        (recording.helperEnded ? " and ended before the hang-up" : "") + " (" +
                        host::describeStatus(*status) + ")");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::printf("talvenor-host %s\n", TALVENOR_VERSION);
        return 0;
    }
    const auto parsed = host::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        if (parsed.error != host::USAGE) {
            std::fprintf(stderr, "talvenor-host: %s\n", parsed.error.c_str());
        }
        std::fprintf(stderr, "%s\n", host::USAGE);
        return 2;
    }
    return record(*parsed.options);
}
