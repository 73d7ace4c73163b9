/*
 * Runs the volume commands against a simulated playback device and compares both the returned
 * scalar and the device's own state with the expected ones. Each case presets the volume and mute
 * on a new bench, so faults and levels do not carry over. The last tests cover the lock that set
 * and step share: its poisoned state and steps from several threads.
 */
#include "media/volume_commands.h"

#include <gtest/gtest.h>

#include "media/test_media.h"

namespace tarnel::media {
namespace {

using testing::MediaBench;

TEST(VolumeCommands, SetAndStep) {
  struct Case {
    const char* name;
    float level;
    bool muted;
    bool step;
    float arg;
    // Expected both as the returned value and on the device: 0.9 + 0.3 is clamped to 1, and 0.2 -
    // 0.5 to 0.
    float expect;
    bool muted_after;
  } cases[] = {
      {"step up past the top unmutes", 0.9f, true, true, 0.3f, 1.0f, false},
      {"step down past 0 leaves mute alone", 0.2f, true, true, -0.5f, 0.0f, true},
      {"step down to 0 on an unmuted device", 0.2f, false, true, -0.5f, 0.0f, false},
      {"set above 1", 0.5f, false, false, 2.0f, 1.0f, false},
      {"set below 0 does not unmute", 0.5f, true, false, -1.0f, 0.0f, true},
      {"set 0.52 reads back 0.52", 0.1f, true, false, 0.52f, 0.52f, false},
  };
  for (const auto& c : cases) {
    MediaBench b;
    b.sim->audio().set_volume(c.level, c.muted);
    // `arg` is a change for a step and a level for a set.
    auto r = c.step ? volume_step(b.p, b.state.VOLUME_LOCK, c.arg) : volume_set(b.p, b.state.VOLUME_LOCK, c.arg);
    ASSERT_TRUE(r) << c.name << ": " << r.error();
    EXPECT_FLOAT_EQ(*r, c.expect) << c.name;
    EXPECT_FLOAT_EQ(b.sim->audio().volume(), c.expect) << c.name;
    EXPECT_EQ(b.sim->audio().muted(), c.muted_after) << c.name;
  }
}

TEST(VolumeCommands, GetReadsTheScalar) {
  MediaBench b;
  b.sim->audio().set_volume(0.37f, true);
  // Exact, as a read does no arithmetic; mute does not hide the level.
  EXPECT_EQ(volume_get(b.p), 0.37f);
}

TEST(VolumeCommands, FailuresReject) {
  struct Case {
    const char* name;
    const char* fail;  // nullptr: no device
    // Whether each command must fail. A write fault spares get, which only reads.
    bool get_fails, set_fails, step_fails;
  } cases[] = {
      {"no playback device", nullptr, true, true, true},
      {"enumerator", "CoCreateInstance", true, true, true},
      {"activation", "Activate(IAudioEndpointVolume)", true, true, true},
      {"read", "GetMasterVolumeLevelScalar", true, true, true},
      {"write", "SetMasterVolumeLevelScalar", false, true, true},
      {"unmute is ignored", "SetMute", false, false, false},
  };
  for (const auto& c : cases) {
    MediaBench b;
    b.sim->audio().set_volume(0.5f, true);
    if (c.fail) b.sim->audio().fail_call(c.fail);
    else b.sim->audio().set_device_present(false);
    EXPECT_EQ(!volume_get(b.p), c.get_fails) << c.name;
    EXPECT_EQ(!volume_set(b.p, b.state.VOLUME_LOCK, 0.3f), c.set_fails) << c.name;
    // Follows the set on the same device: where both work, the level goes to 0.3 and then about
    // 0.4, so both try to unmute.
    EXPECT_EQ(!volume_step(b.p, b.state.VOLUME_LOCK, 0.1f), c.step_fails) << c.name;
  }
  MediaBench b;
  b.sim->audio().set_device_present(false);
  EXPECT_EQ(volume_get(b.p).error(), "Element not found. (0x80070490)");
}

TEST(VolumeCommands, APoisonedLockRefusesEveryChange) {
  MediaBench b;
  // Set by hand, in place of an exception thrown during a change.
  b.state.VOLUME_LOCK.poisoned = true;
  auto r = volume_set(b.p, b.state.VOLUME_LOCK, 0.3f);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "poisoned lock: another task failed inside");
  EXPECT_FALSE(volume_step(b.p, b.state.VOLUME_LOCK, 0.1f));
  EXPECT_TRUE(volume_get(b.p));  // takes no lock
  EXPECT_TRUE(b.sim->audio().calls().empty());
}

TEST(VolumeCommands, OverlappingStepsAddUp) {
  MediaBench b;
  b.sim->audio().set_volume(0.0f, false);
  std::vector<std::thread> threads;
  // Eight steps of 0.125, exact in binary, make 1.0. If two threads read the same level before
  // writing, a step would be lost and the sum would fall short.
  for (int i = 0; i < 8; ++i) threads.emplace_back([&] { (void)volume_step(b.p, b.state.VOLUME_LOCK, 0.125f); });
  for (auto& t : threads) t.join();
  EXPECT_FLOAT_EQ(b.sim->audio().volume(), 1.0f);
}

}  // namespace
}  // namespace tarnel::media
