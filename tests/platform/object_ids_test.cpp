// The audio objects' identifiers over a capture rebuilt again and again
// (a tap and an aggregate device made and destroyed each time): they go
// round below the process objects' range and never name two live objects.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/linux/object_ids.h"
#include "platform/linux/pulse/objects.h"

namespace {

using platform::AudioObjectID;
using platform::FIRST_AUDIO_OBJECT_ID;
using platform::FIRST_PROCESS_OBJECT_ID;
namespace pulse = platform::pulse;

// The test is the only thread touching the objects: it stands where the
// session lock's holder would.
void holdingTheLoopLock() ASSERT_CAPABILITY(pulse::loopLock) {}

pulse::TapRecord tapNamed(const std::string& uuid)
{
    pulse::TapRecord tap;
    tap.uuid = uuid;
    return tap;
}

pulse::AggregateRecord aggregateNamed(const std::string& name)
{
    pulse::AggregateRecord aggregate;
    aggregate.name = name;
    return aggregate;
}

bool inAudioRange(AudioObjectID id) { return id >= FIRST_AUDIO_OBJECT_ID && id < FIRST_PROCESS_OBJECT_ID; }

TEST(AudioObjectIds, GoRoundBelowTheProcessObjects)
{
    platform::AudioObjectIds ids;
    std::set<AudioObjectID> seen;
    for (AudioObjectID taken = 0; taken < 2 * platform::AudioObjectIds::COUNT; ++taken) {
        const AudioObjectID id = ids.next();
        ASSERT_TRUE(inAudioRange(id)) << id << " after " << taken;
        if (taken < platform::AudioObjectIds::COUNT) {
            EXPECT_TRUE(seen.insert(id).second) << id << " again before the round ended";
        }
    }
    EXPECT_EQ(seen.size(), std::size_t(platform::AudioObjectIds::COUNT));
}

TEST(AudioObjectIds, CaptureRebuiltPastTheRangeNeverReachesProcessObjectsOrALiveObject)
{
    holdingTheLoopLock();
    auto& objects = pulse::Objects::shared();
    const AudioObjectID device = objects.deviceForSink("rebuild-test-sink");
    const AudioObjectID kept = objects.addTap(tapNamed("kept"));
    const std::set<AudioObjectID> live = {device, kept};

    bool wrapped = false;
    AudioObjectID last = kept;
    // Two identifiers a rebuild: well past one round.
    for (AudioObjectID rebuild = 0; rebuild < platform::AudioObjectIds::COUNT; ++rebuild) {
        const AudioObjectID tap = objects.addTap(tapNamed("rebuilt"));
        const AudioObjectID aggregate = objects.addAggregate(aggregateNamed("rebuilt"));
        ASSERT_TRUE(inAudioRange(tap) && inAudioRange(aggregate)) << tap << " " << aggregate << " at " << rebuild;
        ASSERT_FALSE(live.contains(tap) || live.contains(aggregate)) << tap << " " << aggregate << " at " << rebuild;
        ASSERT_NE(tap, aggregate);
        wrapped = wrapped || tap < last;
        last = aggregate;
        ASSERT_TRUE(objects.removeTap(tap));
        ASSERT_TRUE(objects.removeAggregate(aggregate));
    }
    EXPECT_TRUE(wrapped) << "the identifiers never went round";
    EXPECT_EQ(objects.deviceForSink("rebuild-test-sink"), device);
    ASSERT_NE(objects.tap(kept), nullptr);
    EXPECT_EQ(objects.tap(kept)->uuid, "kept");
    EXPECT_TRUE(objects.removeTap(kept));
}

}  // namespace
