// What one look at call activity finds, on the simulated platform.

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/sim/sim_control.h"
#include "watcher/call_activity.h"

namespace {

using Apps = std::vector<std::string>;

constexpr std::int32_t PARENT = 500;

class CallActivity : public ::testing::Test {
protected:
    void SetUp() override { platform::sim::reset(); }
    void TearDown() override { platform::sim::reset(); }
};

// Process objects are numbered from 300, clear of the system object (1).
platform::sim::Process recorder(platform::AudioObjectID id, std::int32_t pid, std::string bundle = "")
{
    return {id, pid, std::move(bundle), true};
}

TEST_F(CallActivity, ListsRecordingProcessesByLabelInCodePointOrder)
{
    platform::sim::setProcesses({recorder(301, 99),
                                 recorder(302, 100),
                                 recorder(303, 7, "org.zoo.app"),
                                 recorder(304, 8, "Org.Zoo"),
                                 recorder(305, 9, "org.zoo.app"),
                                 {306, 10, "org.idle", false}});
    EXPECT_EQ(recordingApps(PARENT), (Apps{"Org.Zoo", "org.zoo.app", "pid:100", "pid:99"}));
}

TEST_F(CallActivity, LeavesOutTheHostByPrefix)
{
    platform::sim::setProcesses(
        {recorder(301, 11, "com.corvanet.talvenor"), recorder(302, 12, "com.corvanet.talvenor.audio"),
         recorder(303, 13, "com.corvanet.talvenorx"), recorder(304, 14, "org.com.corvanet.talvenor")});
    EXPECT_EQ(recordingApps(PARENT), (Apps{"org.com.corvanet.talvenor"}));
    EXPECT_EQ(callsMessage({}, false)["microphone"], false);
}

struct FailureCase {
    const char* name;
    const char* operation;
    Apps apps;
};

class ReadFailure : public CallActivity, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ReadFailure, ShapesTheListAsTheFailureSays)
{
    platform::sim::setProcesses({recorder(301, 21, "org.a"), recorder(302, 22, "org.b")});
    platform::sim::failCall(GetParam().operation, -1, 0);
    EXPECT_EQ(recordingApps(PARENT), GetParam().apps);
}

INSTANTIATE_TEST_SUITE_P(Reads, ReadFailure,
                         ::testing::Values(FailureCase{"ListSize", "AudioObjectGetPropertyDataSize:prs#", {}},
                                           FailureCase{"List", "AudioObjectGetPropertyData:prs#", {}},
                                           FailureCase{"RunningInput", "AudioObjectGetPropertyData:piri", {}},
                                           FailureCase{"Pid", "AudioObjectGetPropertyData:ppid", {}},
                                           FailureCase{
                                               "BundleID", "AudioObjectGetPropertyData:pbid", {"pid:21", "pid:22"}},
                                           FailureCase{"ParentLookup", "parentProcessID", {"org.a", "org.b"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A chain of processes: pid 1000 + n is n generations below PARENT.
void chainBelowParent(int generations, std::int32_t top = PARENT)
{
    std::map<std::int32_t, std::int32_t> parents{{PARENT, 1}};
    for (int n = 1; n <= generations; ++n) parents[1000 + n] = n == 1 ? top : 1000 + n - 1;
    platform::sim::setParents(parents);
}

TEST_F(CallActivity, LeavesOutDescendantsUpTo15GenerationsBelowTheParent)
{
    chainBelowParent(17);
    platform::sim::setProcesses({recorder(301, PARENT, "org.parent"), recorder(302, 1001, "org.child"),
                                 recorder(303, 1015, "org.fifteen"), recorder(304, 1016, "org.sixteen"),
                                 recorder(305, 1017, "org.seventeen")});
    platform::sim::clearCalls();
    EXPECT_EQ(recordingApps(PARENT), (Apps{"org.seventeen", "org.sixteen"}));
    auto calls = platform::sim::calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "parentProcessID"), 1 + 15 + 16 + 16)
        << "at most 16 lookups for each recording process";
}

TEST_F(CallActivity, AncestryReachingPidOneFirstIsListedUnlessTheParentIsOne)
{
    platform::sim::setParents({{31, 30}, {30, 1}});
    platform::sim::setProcesses({recorder(301, 31, "org.elsewhere")});
    EXPECT_EQ(recordingApps(PARENT), (Apps{"org.elsewhere"}));
    EXPECT_EQ(recordingApps(1), Apps{}) << "the comparison comes before the stop below 2";
    platform::sim::setParents({{31, 30}, {30, 0}});
    EXPECT_EQ(recordingApps(PARENT), (Apps{"org.elsewhere"}));
}

TEST_F(CallActivity, CameraRunsWhenAnyDeviceSaysSo)
{
    EXPECT_FALSE(cameraInUse());
    platform::sim::setCameras({{401, false}, {402, true}});
    EXPECT_TRUE(cameraInUse());

    platform::sim::failCall("CMIOObjectGetPropertyData:gone", -1, 1);  // the first device cannot be read
    platform::sim::setCameras({{401, true}, {402, true}});
    EXPECT_TRUE(cameraInUse());

    platform::sim::failCall("CMIOObjectGetPropertyDataSize:dev#", -1, 1);
    EXPECT_FALSE(cameraInUse());
    platform::sim::failCall("CMIOObjectGetPropertyData:dev#", -1, 1);
    EXPECT_FALSE(cameraInUse());
    EXPECT_TRUE(cameraInUse());
}

TEST_F(CallActivity, CameraScanStopsAtTheFirstRunningDevice)
{
    platform::sim::setCameras({{401, true}, {402, true}, {403, true}});
    platform::sim::clearCalls();
    EXPECT_TRUE(cameraInUse());
    auto calls = platform::sim::calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "CMIOObjectGetPropertyData:gone"), 1);
}

}  // namespace
