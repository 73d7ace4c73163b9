/*
 * Loads scenario text through `SimWorld::from_json` and checks what arrived in the simulated media
 * and audio. The first test then advances the world's clock by hand and makes a media call after
 * each step, since due timeline entries are applied on such a call. The second feeds in broken
 * scenarios and compares the start of the error text, which has to name the key at fault.
 */
#include "platform/sim/sim_media_scenario.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/sim/sim_world.h"

namespace tarnel::platform::sim {
namespace {

using nlohmann::json;

TEST(MediaScenario, SessionsAndATimelineOnTheWorldsClock) {
  auto world = SimWorld::from_json(json::parse(R"({
    "media": {
      "sessions": [{"app": "Spotify.exe", "title": "Satu", "artist": "A", "durationSecs": 200,
                    "positionSecs": 5, "thumbnail": "AQID"},
                   {"app": "chrome", "status": "paused", "title": "Clip"}],
      "current": 1,
      "timeline": [{"afterMs": 3000, "session": 0, "action": "pause"},
                   {"afterMs": 6000, "session": 0, "action": "track", "title": "Dua", "durationSecs": 90}]
    },
    "audio": {"volume": 0.25, "muted": true,
              "mixFormat": {"tag": "pcm", "channels": 1, "rate": 8000, "bits": 16},
              "signal": {"tones": [{"hz": 440, "amplitude": 0.1}], "noise": 0.01}}
  })"));
  ASSERT_TRUE(world) << world.error();
  auto& media = (*world)->media();
  media.use_clock((*world)->clock());
  auto s = media.session(1);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->title, "Satu");
  // "AQID" is Base64 for the bytes 1, 2, 3.
  EXPECT_EQ(s->thumbnail, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(media.session(2)->status, PlaybackStatus::Paused);
  // The file's "current" is a zero-based index, while the ids handed out here start at 1, so index
  // 1 is id 2.
  EXPECT_EQ(media.current_id(), 2u);

  (*world)->clock().advance(std::chrono::milliseconds(3500));
  (void)media.check("GetSessions");  // any call applies what is due
  s = media.session(1);
  EXPECT_EQ(s->status, PlaybackStatus::Paused);
  // The session started at 5 s and played for the 3.5 s until the check: 5 + 3.5 = 8.5. The
  // position runs to the moment the pause is applied, not to its due time of 3 s.
  EXPECT_NEAR(s->position_secs, 8.5, 1e-6);
  (*world)->clock().advance(std::chrono::milliseconds(3000));
  (void)media.check("GetSessions");
  // The clock now stands at 6500 ms, past the 6000 ms of the track change, which also puts the
  // position back to 0.
  EXPECT_EQ(media.session(1)->title, "Dua");
  EXPECT_EQ(media.session(1)->position_secs, 0);

  auto& audio = (*world)->audio();
  // 0.25 has an exact float value, so comparing for equality is sound.
  EXPECT_EQ(audio.volume(), 0.25f);
  EXPECT_TRUE(audio.muted());
  EXPECT_EQ(audio.mix_format().samples_per_sec, 8000u);
  EXPECT_EQ(audio.mix_format().format_tag, WAVE_FORMAT_PCM);
  EXPECT_EQ(audio.signal().tones.size(), 1u);
}

TEST(MediaScenario, BadKeysAreNamed) {
  struct Case {
    const char* scenario;
    const char* error;
  } cases[] = {
      {R"({"media": {"sessions": [{"status": "loud"}]}})",
       "media.sessions[0].status: expected \"playing\", \"paused\", \"stopped\" or \"closed\""},
      {R"({"media": {"sessions": [], "current": 0}})", "media.current: no such session"},
      {R"({"media": {"sessions": [{}], "timeline": [{"session": 3, "action": "play"}]}})",
       "media.timeline[0].session: no such session"},
      {R"({"media": {"sessions": [{}], "timeline": [{"action": "dance"}]}})",
       "media.timeline[0].action: expected \"play\", \"pause\", \"remove\", \"current\" or \"track\""},
      {R"({"media": {"sessions": [{"thumbnail": "*"}]}})",
       "media.sessions[0].thumbnail: expected Base64 text"},
      {R"({"audio": {"mixFormat": {"tag": "wav"}}})", "audio.mixFormat.tag: expected \"float\", \"pcm\" or \"extensible\""},
  };
  for (const auto& c : cases) {
    auto world = SimWorld::from_json(json::parse(c.scenario));
    ASSERT_FALSE(world) << c.scenario;
    // A prefix is enough because the Base64 error goes on with the decoder's own words in
    // parentheses.
    EXPECT_TRUE(world.error().starts_with(c.error)) << world.error();
  }
}

}  // namespace
}  // namespace tarnel::platform::sim
