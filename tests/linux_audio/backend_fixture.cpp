#include "tests/linux_audio/backend_fixture.h"

namespace linux_audio_test {

using namespace platform;

SoundServer& processServer()
{
    static SoundServer* const server = [] {
        auto* started = new SoundServer;
        if (started->running()) {
            started->useInThisProcess();
        }
        return started;
    }();
    return *server;
}

namespace {
// Stops the process's server at the end of the test program.
struct ServerStopper {
    ~ServerStopper() { delete &processServer(); }
};
}  // namespace

void BackendTest::SetUp()
{
    static ServerStopper stopper;
    TALVENOR_REQUIRE_SOUND_SERVER(server());
    setDefaultSink("talvenor_speakers");
}

void BackendTest::TearDown()
{
    if (!server().running()) {
        server().start();
    }
    for (const std::string& module : moduleNames) {
        try {
            server().pactl({"unload-module", module});
        } catch (const std::exception&) {
            // Already gone: the test unloaded it itself.
        }
    }
}

void BackendTest::setDefaultSink(const std::string& name)
{
    requestDefaultSink(name);
    std::string reported;
    const bool applied =
        eventually([&] { return (reported = server().defaultSink()) == name; }, std::chrono::seconds(5));
    ASSERT_TRUE(applied) << "the server still names " << reported << " as its default sink, not " << name;
}

std::string BackendTest::loadSink(unsigned rate, unsigned channels)
{
    const std::string name = "talvenor_test_" + std::to_string(rate) + "_" + std::to_string(channels);
    std::string module = server().pactl({"load-module", "module-null-sink", "sink_name=" + name, "format=float32le",
                                         "rate=" + std::to_string(rate), "channels=" + std::to_string(channels),
                                         "sink_properties=device.description=" + name + "-description"});
    module.erase(module.find_last_not_of("\n") + 1);
    moduleNames.push_back(module);
    return name;
}

std::vector<nlohmann::json> BackendTest::captureStreams()
{
    std::vector<nlohmann::json> streams;
    for (const auto& stream : server().pactlJson({"list", "source-outputs"})) {
        if (stream["properties"].value("media.name", "") == "Talvenor Audio") {
            streams.push_back(stream);
        }
    }
    return streams;
}

std::string BackendTest::sourceName(int index)
{
    for (const auto& source : server().pactlJson({"list", "short", "sources"})) {
        if (source["index"] == index) {
            return source["name"];
        }
    }
    return "";
}

OSStatus readDefaultDevice(AudioObjectID& device)
{
    const AudioObjectPropertyAddress address{kAudioHardwarePropertyDefaultOutputDevice, kAudioObjectPropertyScopeGlobal,
                                             kAudioObjectPropertyElementMain};
    std::uint32_t size = sizeof(device);
    device = 0;
    return AudioObjectGetPropertyData(kAudioObjectSystemObject, &address, 0, nullptr, &size, &device);
}

std::string readString(AudioObjectID object, std::uint32_t selector, OSStatus* status)
{
    const AudioObjectPropertyAddress address{selector, kAudioObjectPropertyScopeGlobal,
                                             kAudioObjectPropertyElementMain};
    StringRef value = nullptr;
    std::uint32_t size = sizeof(value);
    const OSStatus result = AudioObjectGetPropertyData(object, &address, 0, nullptr, &size, &value);
    if (status != nullptr) {
        *status = result;
    }
    if (result != 0 || value == nullptr) {
        return "";
    }
    std::string text = StringText(value);
    StringRelease(value);
    return text;
}

DirectCapture::DirectCapture(const std::string& sinkName)
{
    CATapDescription description = CATapDescription::stereoGlobalTapButExcludeProcesses({});
    description.setUUID(makeUUID());
    if ((buildStatus = AudioHardwareCreateProcessTap(description, &tapId)) != 0) {
        return;
    }
    const Message aggregate = {
        {kAudioAggregateDeviceNameKey, "Talvenor Audio"},
        {kAudioAggregateDeviceMainSubDeviceKey, sinkName},
        {kAudioAggregateDeviceIsPrivateKey, true},
        {kAudioAggregateDeviceTapListKey, Message::array({{{kAudioSubTapUIDKey, description.UUID()}}})}};
    if ((buildStatus = AudioHardwareCreateAggregateDevice(aggregate, &deviceId)) != 0) {
        return;
    }
    buildStatus = AudioDeviceCreateIOProcIDWithBlock(
        &procId, deviceId, nullptr,
        [log = blockLog](const AudioTimeStamp*, const AudioBufferList* input, const AudioTimeStamp* inputTime,
                         AudioBufferList*, const AudioTimeStamp*) {
            platform::util::MutexLock guard(log->lock);
            log->threads.push_back(std::this_thread::get_id());
            log->bufferCounts.push_back(input->mNumberBuffers);
            log->byteSizes.push_back(input->mBuffers[0].mDataByteSize);
            log->sampleTimes.push_back(inputTime->mSampleTime);
            const auto* floats = static_cast<const float*>(input->mBuffers[0].mData);
            log->samples.insert(log->samples.end(), floats, floats + input->mBuffers[0].mDataByteSize / 4);
            ++log->calls;
        });
}

DirectCapture::~DirectCapture() { stop(); }

OSStatus DirectCapture::start() { return AudioDeviceStart(deviceId, procId); }

void DirectCapture::stop()
{
    if (procId != nullptr) {
        AudioDeviceStop(deviceId, procId);
        AudioDeviceDestroyIOProcID(deviceId, procId);
        procId = nullptr;
    }
    if (deviceId != 0) {
        AudioHardwareDestroyAggregateDevice(deviceId);
        deviceId = 0;
    }
    if (tapId != 0) {
        AudioHardwareDestroyProcessTap(tapId);
        tapId = 0;
    }
}

}  // namespace linux_audio_test
