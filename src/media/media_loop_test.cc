#include "media/media_loop.h"

#include <gtest/gtest.h>

#include "media/media_commands.h"
#include "media/test_media.h"

namespace tarnel::media {
namespace {

using nlohmann::ordered_json;
using platform::PlaybackStatus;
using testing::kTestWaitLimit;
using testing::MediaBench;

struct LoopBench : MediaBench {
  AlbumArtCache cache;
  MediaLoopState loop;

  MediaRound round() {
    return media_round(MediaRoundInputs{p, state, cache, media().filetime_now(), kTestWaitLimit}, loop);
  }
  void set_art(uint32_t id, std::vector<uint8_t> bytes) {
    media().edit_session(id, [&](auto& s) { s.thumbnail = bytes; });
  }
};

const std::vector<uint8_t> kPicture{0x89, 'P', 'N', 'G'};
const std::string kPictureUrl = "data:image/png;base64,iVBORw==";

TEST(MediaRound, NoMedia) {
  LoopBench b;
  for (bool fail : {false, true}) {
    b.media().fail_call("RequestAsync", fail ? -1 : 0);
    auto r = b.round();
    EXPECT_EQ(r.status.dump(),
              R"({"title":"Tidak ada media","artist":"Unknown Artist","is_playing":false,"album_art":"","position_secs":0.0,"duration_secs":0.0})");
    EXPECT_EQ(r.source.dump(), R"({"kind":"music","app":"","site":""})");
    EXPECT_TRUE(r.secondary.is_null());
  }
}

TEST(MediaRound, PlayingSessionWithKeysInOrder) {
  LoopBench b;
  uint32_t id = b.add("Spotify.exe", PlaybackStatus::Playing, "Lagu", "Penyanyi");
  b.media().edit_session(id, [](auto& s) {
    s.album = "Album";
    s.duration_secs = 200;
    s.position_secs = 10;
  });
  b.set_art(id, kPicture);
  auto r = b.round();
  EXPECT_EQ(r.status.dump(),
            R"({"title":"Lagu","artist":"Penyanyi","is_playing":true,"album_art":")" + kPictureUrl +
                R"(","position_secs":10.0,"duration_secs":200.0})");
  EXPECT_EQ(r.source.dump(), R"({"kind":"music","app":"Spotify.exe","site":""})");
  EXPECT_EQ(b.cache.get(), kPictureUrl);
}

TEST(MediaRound, PositionExtrapolation) {
  struct Case {
    const char* name;
    PlaybackStatus status;
    double duration;
    int64_t updated_offset_secs;  // LastUpdatedTime relative to now; 0 keeps the time of adding
    double expect;
  } cases[] = {
      {"playing moves on", PlaybackStatus::Playing, 200, 0, 12.5},
      {"paused stays", PlaybackStatus::Paused, 200, 0, 10},
      {"clamped to the duration", PlaybackStatus::Playing, 11, 0, 11},
      {"EndTime 0 is not a limit", PlaybackStatus::Playing, 0, 0, 12.5},
      {"an update in the future adds nothing", PlaybackStatus::Playing, 200, 60, 10},
  };
  for (const auto& c : cases) {
    LoopBench b;
    uint32_t id = b.add("app", c.status);
    b.media().edit_session(id, [&](auto& s) {
      s.duration_secs = c.duration;
      s.position_secs = 10;
      if (c.updated_offset_secs) s.updated_at = b.media().filetime_now() + c.updated_offset_secs * 10'000'000 + 25'000'000;
    });
    b.advance(std::chrono::milliseconds(2500));
    auto r = b.round();
    EXPECT_DOUBLE_EQ(r.status["position_secs"].get<double>(), c.expect) << c.name;
  }
}

TEST(MediaRound, AlbumArtAcrossATrackChange) {
  LoopBench b;
  uint32_t id = b.add("app", PlaybackStatus::Playing, "One", "A");
  b.set_art(id, kPicture);
  EXPECT_EQ(b.round().status["album_art"], kPictureUrl);
  EXPECT_EQ(b.round().status["album_art"], "");  // unchanged: sent once

  // The new track's picture is not there at first.
  b.media().change_track(id, "Two", "A", "", 100);
  b.set_art(id, {});
  b.media().edit_session(id, [](auto& s) { s.thumbnail.reset(); });
  EXPECT_EQ(b.round().status["album_art"], "");
  EXPECT_EQ(b.cache.get(), "");
  EXPECT_EQ(b.round().status["album_art"], "");
  const std::vector<uint8_t> second{1, 2, 3};
  b.set_art(id, second);
  EXPECT_EQ(b.round().status["album_art"], "data:image/png;base64,AQID");
  EXPECT_EQ(b.cache.get(), "data:image/png;base64,AQID");
  for (int i = 0; i < 20; ++i) EXPECT_EQ(b.round().status["album_art"], "");

  // The same picture in another application's round is a new track.
  b.media().edit_session(id, [](auto& s) { s.app_id = "other"; });
  EXPECT_EQ(b.round().status["album_art"], "data:image/png;base64,AQID");
}

TEST(MediaRound, TheArtsLabelNamesAJpegAsSuchAndAnythingElseAPng) {
  const std::pair<std::vector<uint8_t>, std::string> cases[] = {
      {{0xff, 0xd8, 0xff, 0xe0}, "data:image/jpeg;base64,/9j/4A=="},
      {{0x89, 'P', 'N', 'G'}, "data:image/png;base64,iVBORw=="},
      {{0xff, 0xd8}, "data:image/png;base64,/9g="},
  };
  for (const auto& [bytes, url] : cases) EXPECT_EQ(album_art_data_url(bytes), url);
}

TEST(MediaRound, ThumbnailReadsFollowTheCounters) {
  LoopBench b;
  uint32_t id = b.add("app", PlaybackStatus::Playing);
  b.set_art(id, kPicture);
  // A different picture every round shows every read.
  std::vector<int> sent;
  for (int round = 1; round <= 40; ++round) {
    b.set_art(id, {uint8_t(round)});  // a different picture every round
    if (!b.round().status["album_art"].get<std::string>().empty()) sent.push_back(round);
  }
  // Loaded in round 1; rounds 2-10 of the track read again (roundsSinceChange
  // < 11 counts from the change), then every 8th round.
  std::vector<int> expect{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 18, 26, 34};
  EXPECT_EQ(sent, expect);
}

TEST(MediaRound, ASessionThatAppearsGoesAndComesBack) {
  LoopBench b;
  EXPECT_EQ(b.round().status["title"], "Tidak ada media");
  uint32_t id = b.add("app", PlaybackStatus::Playing, "Lagu");
  b.set_art(id, kPicture);
  EXPECT_EQ(b.round().status["album_art"], kPictureUrl);
  b.media().remove_session(id);
  auto gone = b.round();
  EXPECT_EQ(gone.status["title"], "Tidak ada media");
  EXPECT_EQ(gone.source.dump(), R"({"kind":"music","app":"","site":""})");
  EXPECT_EQ(b.cache.get(), kPictureUrl);  // kept for the track's return
  // The same track back is not new: its unchanged picture is not sent again.
  uint32_t back = b.add("app", PlaybackStatus::Playing, "Lagu");
  b.set_art(back, kPicture);
  auto r = b.round();
  EXPECT_EQ(r.status["title"], "Lagu");
  EXPECT_EQ(r.status["album_art"], "");
  EXPECT_EQ(b.cache.get(), kPictureUrl);
}

TEST(MediaRound, OversizedArtIsNoArt) {
  LoopBench b;
  uint32_t id = b.add("app", PlaybackStatus::Playing);
  b.media().edit_session(id, [](auto& s) {
    s.thumbnail = std::vector<uint8_t>{1, 2, 3};
    s.thumbnail_size = uint64_t(1) << 32 | 3;  // its low 32 bits would read as 3
  });
  EXPECT_EQ(b.round().status["album_art"], "");
  EXPECT_EQ(b.cache.get(), "");
}

TEST(MediaRound, SecondarySessionAndItsArt) {
  LoopBench b;
  uint32_t a = b.add("a", PlaybackStatus::Playing, "A song", "A artist");
  uint32_t s = b.add("chrome", PlaybackStatus::Playing, "Clip", "Channel");
  b.media().set_current(a);
  b.set_art(s, kPicture);
  auto r = b.round();
  EXPECT_EQ(r.secondary.dump(), R"({"app":"chrome","title":"Clip","artist":"Channel","isPlaying":true,"albumArt":")" +
                                    kPictureUrl + R"(","site":""})");
  std::vector<int> sent;
  for (int round = 2; round <= 30; ++round)
    if (!b.round().secondary["albumArt"].get<std::string>().empty()) sent.push_back(round);
  // Read in each of its first 10 rounds (unchanged: not sent), then forced
  // every 8th round after the last read.
  EXPECT_EQ(sent, (std::vector<int>{18, 26}));
  EXPECT_EQ(b.cache.get(), "");  // the secondary's art never goes to the cache

  b.media().pause(s);
  EXPECT_TRUE(b.round().secondary.is_null());
  b.media().play(s);
  EXPECT_EQ(b.round().secondary["albumArt"], kPictureUrl);  // back: new again
}

TEST(MediaRound, SwapShowsTheOtherSessionAndBack) {
  // Two programs, and two players of one program (which share their key).
  for (auto [app_a, app_b] : {std::pair{"a", "b"}, std::pair{"mpv", "mpv"}}) {
    SCOPED_TRACE(std::string(app_a) + " " + app_b);
    LoopBench b;
    uint32_t a = b.add(app_a, PlaybackStatus::Playing, "Song A");
    b.add(app_b, PlaybackStatus::Playing, "Song B");
    b.media().set_current(a);
    EXPECT_EQ(b.round().status["title"], "Song A");

    ASSERT_TRUE(media_swap_session(b.p, b.state, kTestWaitLimit));
    EXPECT_TRUE(b.state.MEDIA_SWAP_REQUESTED.load());
    // The loop's wait ends at once: the notification left its permit.
    EXPECT_TRUE(b.state.MEDIA_SWAP_WAKE.take_or_register([] {}));
    auto r = b.round();
    EXPECT_EQ(r.status["title"], "Song B");
    EXPECT_EQ(r.source["app"], app_b);
    EXPECT_EQ(r.secondary["title"], "Song A");
    EXPECT_EQ(r.secondary["app"], app_a);

    b.state.MEDIA_SWAP_REQUESTED = false;
    ASSERT_TRUE(media_swap_session(b.p, b.state, kTestWaitLimit));
    EXPECT_EQ(b.round().status["title"], "Song A");
  }
}

TEST(MediaRound, AHungSessionDoesNotStallTheRound) {
  LoopBench b;
  uint32_t id = b.add("hung", PlaybackStatus::Playing);
  b.media().set_current(id);
  // Usable until it hangs, as a player that freezes mid-song.
  EXPECT_EQ(b.round().source["app"], "hung");
  b.media().edit_session(id, [](auto& s) { s.hung = true; });
  uint32_t other = b.add("other", PlaybackStatus::Playing, "Other");
  (void)other;
  auto r = b.round();
  // The round came back while the hung session's call still waits for its
  // answer: it gave up on it at its limit instead of waiting for it.
  EXPECT_GT(b.media().held_operations(), 0u);
  EXPECT_EQ(r.status["title"], "Other");
  b.media().answer_hung();
}

// At rest a round goes out only when it changed; after a command the loop
// sends every round until its window closes, so that a page whose guess
// ends then hears the state the command left, changed or not.
TEST(MediaReport, AnUnchangedRoundGoesOutOnlyAfterACommand) {
  using namespace std::chrono_literals;
  MediaReportMemo memo;
  MediaState state;
  const std::chrono::steady_clock::time_point t0{10s};
  MediaRoundTexts none{"{\"title\":\"Tidak ada media\"}", "{\"kind\":\"music\"}", "null"};
  MediaRoundTexts paused = none;
  paused.status = "{\"title\":\"A\"}";
  MediaRoundTexts other_source = paused;
  other_source.source = "{\"kind\":\"video\"}";
  struct Case {
    std::chrono::milliseconds at;
    const MediaRoundTexts* texts;
    bool sent;
  } cases[] = {
      {0ms, &none, true},              // the first round always goes
      {400ms, &none, false},           // same again
      {2000ms, &none, false},          // and never again while it holds
      {60000ms, &none, false},
      {60400ms, &paused, true},        // the status changed
      {60800ms, &other_source, true},  // only the source changed
      {61200ms, &other_source, false},
      {61600ms, &paused, true},        // back to an earlier round: still a change
      {62000ms, &paused, false},
  };
  for (const auto& c : cases) EXPECT_EQ(report_due(memo, *c.texts, state, t0 + c.at), c.sent) << c.at.count();

  const auto pressed = t0 + 70s;
  state.MEDIA_REPORTS_AFTER_COMMAND.open_until(pressed + kReportsAfterCommand);
  for (auto at = pressed; at < pressed + kReportsAfterCommand; at += 400ms)
    EXPECT_TRUE(report_due(memo, paused, state, at)) << (at - pressed).count();
  EXPECT_FALSE(report_due(memo, paused, state, pressed + kReportsAfterCommand));
}

// The window opens when a transport or seek command ends, whether the player
// took it or not: the page's guess lasts from the press either way.
TEST(MediaReport, TransportAndSeekOpenTheReportWindow) {
  using namespace std::chrono_literals;
  for (bool refused : {false, true}) {
    LoopBench toggled, seeked;
    for (auto* b : {&toggled, &seeked}) {
      b->add("Spotify.exe", PlaybackStatus::Paused);
      if (refused) b->media().fail_call("RequestAsync", -1);
    }
    auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(toggled.state.MEDIA_REPORTS_AFTER_COMMAND.open_at(before));
    (void)media_transport(toggled.p, toggled.state, Transport::TogglePlayPause, kTestWaitLimit);
    (void)media_seek(seeked.p, seeked.state, 12.0, kTestWaitLimit);
    for (auto* b : {&toggled, &seeked})
      EXPECT_TRUE(b->state.MEDIA_REPORTS_AFTER_COMMAND.open_at(before + kReportsAfterCommand - 1ms)) << refused;
  }
}

}  // namespace
}  // namespace tarnel::media
