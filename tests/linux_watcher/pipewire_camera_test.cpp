// Cameras used through PipeWire: a video source node in a private PipeWire
// graph (GStreamer's PipeWire elements stand in for a camera and for an app
// that shows it), seen by the shipped helper in watcher mode. The device
// node such a camera comes from is held by the PipeWire daemon alone, so
// only the graph can tell that it is in use.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>

#include "tests/linux_audio/backend_fixture.h"
#include "tests/linux_audio/sound_server.h"
#include "tests/linux_watcher/launched_program.h"
#include "tests/linux_watcher/watcher_run.h"
#include "tests/support/prerequisite.h"

using namespace std::chrono_literals;
using linux_audio_test::findProgram;
using linux_audio_test::ServerKind;
using linux_audio_test::SoundServer;
using linux_watcher_test::cameraOf;
using linux_watcher_test::LaunchedProgram;
using linux_watcher_test::QUIET;
using linux_watcher_test::WatcherRun;
using Strings = std::vector<std::string>;

namespace {

const std::string HELPER = TALVENOR_HELPER;
const std::string CAMERA = "talvenor_camera";
// Both ends name the same raw format, so they link without converting.
const std::string FORMAT = "video/x-raw,format=YUY2,width=320,height=240,framerate=15/1";

class PipeWireCamera : public ::testing::Test {
protected:
    void SetUp() override
    {
        TALVENOR_REQUIRE_SOUND_SERVER(soundServer);
        TALVENOR_REQUIRE_PREREQUISITE(!gstLaunchPath.empty(),
                                      "gst-launch-1.0 (package gstreamer1.0-tools) is not installed");
    }

    // A live test picture offered to the graph as a video source node.
    std::unique_ptr<LaunchedProgram> startCamera()
    {
        auto camera = gst({"videotestsrc", "is-live=true", "!", FORMAT, "!", "pipewiresink", "mode=provide",
                           "stream-properties=props,media.class=Video/Source,node.name=" + CAMERA});
        EXPECT_TRUE(linux_audio_test::eventually([&] { return cameraNodeExists(); }, 10s))
            << "the video source never appeared in the graph";
        return camera;
    }

    // An app showing the camera: a consumer linked to the source node.
    std::unique_ptr<LaunchedProgram> startViewer()
    {
        return gst({"pipewiresrc", "target-object=" + CAMERA, "!", FORMAT, "!", "fakesink"});
    }

    std::unique_ptr<LaunchedProgram> gst(const Strings& pipeline)
    {
        Strings args{"gst-launch-1.0", "-q"};
        args.insert(args.end(), pipeline.begin(), pipeline.end());
        return std::make_unique<LaunchedProgram>(1, gstLaunchPath, args, soundServer.environment());
    }

    bool cameraNodeExists() const
    {
        return soundServer.pipewireDump().find("\"node.name\": \"" + CAMERA + "\"") != std::string::npos;
    }

    SoundServer soundServer{ServerKind::PipeWire};
    std::string gstLaunchPath = findProgram("gst-launch-1.0");
};

TEST_F(PipeWireCamera, IsInUseOnlyWhileAConsumerIsLinkedToAVideoSource)
{
    WatcherRun watcher(HELPER, soundServer.environment());
    ASSERT_EQ(watcher.nextLine(2s), QUIET);

    auto camera = startCamera();
    // Offered but not shown: nobody uses it.
    EXPECT_EQ(watcher.linesWithin(2500ms), Strings{});

    auto viewer = startViewer();
    const auto shown = watcher.nextLine(5s);
    ASSERT_TRUE(shown) << "the camera was never reported in use";
    EXPECT_TRUE(cameraOf(*shown));

    viewer->stop();
    EXPECT_EQ(watcher.nextLine(5s), QUIET);
    camera->stop();
    EXPECT_EQ(watcher.linesWithin(1500ms), Strings{});
}

TEST_F(PipeWireCamera, AClientLibraryWithoutItsFunctionsMeansNoPipeWireCamerasAndNoCrash)
{
    // A library of the client library's name that lacks its functions is
    // found first through the loader's search path.
    auto environment = soundServer.environment();
    environment["LD_LIBRARY_PATH"] = std::filesystem::path(TALVENOR_EMPTY_LIBPIPEWIRE).parent_path();
    auto camera = startCamera();
    auto viewer = startViewer();
    WatcherRun watcher(HELPER, environment);
    EXPECT_EQ(watcher.nextLine(2s), QUIET);
    EXPECT_EQ(watcher.linesWithin(2500ms), Strings{});
    EXPECT_FALSE(watcher.process().wait(0ms)) << "the watcher ended";
}

}  // namespace
