/*
 * Checks rounding, the unmute rule and failures against a simulated audio device. Calls go in
 * through the platform `p`, and results are read from `audio`, so a change is not checked by the
 * code that made it.
 */
#include "status/system_volume.h"

#include <gtest/gtest.h>

#include "platform/sim/sim_world.h"

namespace tarnel::status {
namespace {

class SystemVolumeTest : public ::testing::Test {
 protected:
  // Declared first because `p` and `audio` are both taken from it.
  std::shared_ptr<platform::sim::SimWorld> sim = std::make_shared<platform::sim::SimWorld>();
  platform::Platform p = sim->platform();
  platform::sim::SimAudio& audio = sim->audio();
};

TEST_F(SystemVolumeTest, ReadingRoundsInPercent) {
  struct Case {
    float scalar;
    uint8_t level;
  };
  // 0.125 is exact in binary, so 12.5 is a true half and rounds up to 13; 0.004 gives 0.4 and so
  // 0.
  for (const auto& c : std::vector<Case>{{0.505f, 51}, {0.004f, 0}, {1.0f, 100}, {0.5f, 50}, {0.125f, 13}}) {
    audio.set_volume(c.scalar, true);
    EXPECT_EQ(system_volume_get(p).to_json().dump(),
              nlohmann::ordered_json({{"supported", true}, {"level", c.level}, {"muted", true}}).dump())
        << c.scalar;
  }
}

TEST_F(SystemVolumeTest, SettingUnmutesOnlyAboveZero) {
  struct Case {
    bool muted_before;
    uint8_t level;
    float scalar;
    bool muted_after;
  };
  // 150 is cut to 100 percent. The two zero cases differ only in the earlier mute flag, and each
  // keeps it.
  for (const auto& c : std::vector<Case>{{true, 150, 1.0f, false}, {true, 0, 0.0f, true}, {false, 0, 0.0f, false},
                                         {true, 30, 0.3f, false}}) {
    audio.set_volume(0.7f, c.muted_before);
    ASSERT_TRUE(system_volume_set(p, c.level)) << int(c.level);
    EXPECT_FLOAT_EQ(audio.volume(), c.scalar) << int(c.level);
    EXPECT_EQ(audio.muted(), c.muted_after) << int(c.level);
  }
}

TEST_F(SystemVolumeTest, FailuresAreUnsupportedReadingsAndRejectedChanges) {
  audio.set_device_present(false);
  EXPECT_EQ(system_volume_get(p).to_json().dump(), R"({"supported":false,"level":0,"muted":false})");
  auto refused = system_volume_set(p, 50);
  ASSERT_FALSE(refused);
  // Checks only that the text ends in a failure code, not its wording.
  EXPECT_TRUE(refused.error().ends_with(")") && refused.error().find("(0x8") != std::string::npos) << refused.error();

  audio.set_device_present(true);
  // The level can still be read here, yet the whole reading must become unsupported.
  audio.fail_call("GetMute", 1);
  EXPECT_FALSE(system_volume_get(p).supported);
  // A failed unmute keeps the new level and rejects the call.
  audio.set_volume(0.2f, true);
  audio.fail_call("SetMute", 1);
  EXPECT_FALSE(system_volume_set(p, 60));
  EXPECT_FLOAT_EQ(audio.volume(), 0.6f);
  EXPECT_TRUE(audio.muted());
}

}  // namespace
}  // namespace tarnel::status
