/*
 * Calls the media commands by name and compares each answer with a pair: whether the call
 * resolved, and the reply as JSON text. The simulated audio device and media sessions are set up
 * before a call and inspected after it. Each test builds its own bench, so no volume, session or
 * flag carries over.
 */
#include "app/media_commands.h"

#include <gtest/gtest.h>

#include "app/test_page_call.h"
#include "app/test_app.h"
#include "media/media_state.h"

namespace tarnel::app {
namespace {

using nlohmann::json;

// The media commands as the page reaches them: through the router, on the
// blocking pool, against the simulated devices.
struct MediaCommandBench : testing::AppBench {
  // Built from members of the base class, which are initialised before this one.
  testing::PageCaller call{app, runtime};
};

TEST(MediaCommandsThroughTheRouter, VolumeRepliesTheScalarReadBack) {
  MediaCommandBench b;
  b.world.sim->audio().set_volume(0.9f, true);
  EXPECT_EQ(b.call("volume_get"), std::make_pair(true, std::string("0.9")));
  // 0.9 + 0.3 would be 1.2; the level stops at 1.0, and the step must leave the device unmuted.
  EXPECT_EQ(b.call("volume_step", json{{"delta", 0.3}}), std::make_pair(true, std::string("1.0")));
  EXPECT_FALSE(b.world.sim->audio().muted());
  // An integer argument is accepted for a float, and the reply still has its decimal: 0.0, not 0.
  EXPECT_EQ(b.call("volume_set", json{{"value", 0}}), std::make_pair(true, std::string("0.0")));
  EXPECT_EQ(b.call("volume_set", json{{"value", 0.52}}), std::make_pair(true, std::string("0.52")));
  b.world.sim->audio().set_device_present(false);
  // Errors are JSON strings, so `dump` supplies the quotes the reply text carries.
  EXPECT_EQ(b.call("volume_get"), std::make_pair(false, json("Element not found. (0x80070490)").dump()));
}

TEST(MediaCommandsThroughTheRouter, PlaybackWithoutASessionRejects) {
  MediaCommandBench b;
  for (const char* command : {"media_toggle_play", "media_next", "media_previous"})
    EXPECT_EQ(b.call(command), std::make_pair(false, json("Invalid pointer (0x80004003)").dump())) << command;
  // Swapping with no session counts as done, unlike the transport commands above.
  EXPECT_EQ(b.call("media_swap_session"), std::make_pair(true, std::string("null")));
}

TEST(MediaCommandsThroughTheRouter, SeekReachesThePlayingSession) {
  MediaCommandBench b;
  platform::sim::SimSession s;
  s.app_id = "player";
  s.title = "Song";
  b.world.sim->media().add_session(s);
  EXPECT_EQ(b.call("media_seek", json{{"positionSecs", 12.75}}), std::make_pair(true, std::string("null")));
  // The position arrives in units of 100 ns: 12.75 s x 10,000,000 = 127500000.
  EXPECT_EQ(b.world.sim->media().calls().back(), "TryChangePlaybackPositionAsync player 127500000");
}

TEST(MediaCommandsThroughTheRouter, SpectrumFlag) {
  MediaCommandBench b;
  auto state = b.app.state().ensure<media::MediaState>();
  // Taken before the call, as the wake shows only as a changed generation.
  uint64_t seen = state->SPECTRUM_WAKE.generation();
  EXPECT_EQ(b.call("spectrum_set_active", json{{"active", true}}), std::make_pair(true, std::string("null")));
  EXPECT_TRUE(state->SPECTRUM_ACTIVE.load());
  EXPECT_NE(state->SPECTRUM_WAKE.generation(), seen);  // the sleeping thread is woken
  b.call("spectrum_set_active", json{{"active", false}});
  EXPECT_FALSE(state->SPECTRUM_ACTIVE.load());
}

}  // namespace
}  // namespace tarnel::app
