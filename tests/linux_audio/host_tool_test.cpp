// talvenor-host with the real helper and a private sound server.

#include <signal.h>

#include <fstream>
#include <iterator>

#include "tests/linux_audio/backend_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace linux_audio_test {
namespace {

using test_support::RunResult;

std::uint32_t little32(const std::string& bytes, std::size_t at)
{
    return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 | std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
}

std::uint16_t little16(const std::string& bytes, std::size_t at)
{
    return std::uint16_t(std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8);
}

class HostToolTest : public BackendTest {
protected:
    // Runs the tool with both output streams captured together.
    RunResult host(const std::string& arguments, const std::map<std::string, std::string>& environment)
    {
        return test_support::run("/bin/sh", {"sh", "-c", std::string(TALVENOR_HOST) + " " + arguments + " 2>&1"},
                                 environment, std::chrono::seconds(30));
    }
    test_support::TempFolder scratchFolder;
};

TEST_F(HostToolTest, RecordsAValidWavFileWithTheHelperNextToIt)
{
    const std::string wav = scratchFolder / "out.wav";
    const auto result = host("record " + wav + " --seconds 3", server().environment());
    EXPECT_TRUE(result.status.exited && result.status.code == 0) << result.output;
    EXPECT_NE(result.output.find("helper: {\"channels\":2,\"device\":\"Talvenor Speakers\""), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("helper exit status 0"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find('\r'), std::string::npos) << "a meter redrawn in place outside a terminal";

    std::ifstream file(wav, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    ASSERT_GE(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(little32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(little32(bytes, 16), 16u);
    EXPECT_EQ(little16(bytes, 20), 1u);      // integer PCM
    EXPECT_EQ(little16(bytes, 22), 1u);      // mono
    EXPECT_EQ(little32(bytes, 24), 24000u);  // samples per second
    EXPECT_EQ(little32(bytes, 28), 48000u);  // bytes per second
    EXPECT_EQ(little16(bytes, 32), 2u);
    EXPECT_EQ(little16(bytes, 34), 16u);
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(little32(bytes, 40), bytes.size() - 44);
    EXPECT_EQ((bytes.size() - 44) % 4800, 0u) << "PCM frames are whole";
    // Three seconds of audio, not three seconds from the connection: the
    // helper's start-up takes a moment before the first frame.
    EXPECT_EQ(bytes.size() - 44, 3u * 48000u);
}

TEST_F(HostToolTest, InterruptEndsTheRecordingCleanly)
{
    const std::string wav = scratchFolder / "interrupted.wav";
    test_support::ChildProcess tool(TALVENOR_HOST, {"talvenor-host", "record", wav}, server().environment(), true);
    ASSERT_TRUE(tool.readLine(std::chrono::seconds(10)));  // the listening Message
    tool.kill(SIGINT);
    const std::string rest = tool.readAll(std::chrono::seconds(10));
    const auto status = tool.wait(std::chrono::seconds(10));
    ASSERT_TRUE(status && status->exited);
    EXPECT_EQ(status->code, 0) << rest;
    EXPECT_NE(rest.find("helper exit status 0"), std::string::npos) << rest;
    std::ifstream file(wav, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    ASSERT_GE(bytes.size(), 44u);
    EXPECT_EQ(little32(bytes, 40), bytes.size() - 44);
}

TEST_F(HostToolTest, ProblemsGiveOneClearLineAndAFailingStatus)
{
    auto noServer = server().environment();
    noServer["PULSE_SERVER"] = "unix:" + scratchFolder / "nobody";
    const struct {
        std::string arguments;
        std::map<std::string, std::string> environment;
        std::string says;
    } cases[] = {
        {"record " + scratchFolder / "a.wav" + " --helper " + scratchFolder / "missing", server().environment(),
         "talvenor-host: no helper program at"},
        {"record " + scratchFolder / "no-such-folder/a.wav", server().environment(), "talvenor-host: cannot write"},
        {"record " + scratchFolder / "a.wav" + " --seconds 5", noServer, "talvenor-host: the helper failed"},
    };
    for (const auto& problem : cases) {
        const auto result = host(problem.arguments, problem.environment);
        EXPECT_TRUE(result.status.exited && result.status.code == 1) << problem.arguments << "\n" << result.output;
        EXPECT_NE(result.output.find(problem.says), std::string::npos) << result.output;
    }
}

}  // namespace
}  // namespace linux_audio_test
