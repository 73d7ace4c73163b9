#include "platform/linux/media/mpris_sessions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <set>

#include "common/album_art.h"
#include "common/test_environment.h"
#include "media/media_commands.h"
#include "media/media_loop.h"
#include "platform/linux/testing/test_bus.h"
#include "platform/linux/testing/test_media_rounds.h"
#include "platform/linux/testing/test_sound.h"
#include "platform/sim/sim_world.h"

namespace tarnel::platform::linux_desktop {
namespace {

using namespace std::chrono_literals;

constexpr const char* kMprisScript = "/usr/lib/mpv-mpris/mpris.so";

// Two tagged tones with a cover beside them (where the player looks for art).
std::string make_tracks(const std::string& dir) {
  std::string cmd = "cd " + dir +
                    " && ffmpeg -loglevel error -f lavfi -i sine=frequency=440:duration=120 -metadata 'title=Tone One'"
                    " -metadata 'artist=Tarnel Test' -metadata 'album=Test Album' -c:a flac one.flac"
                    " && ffmpeg -loglevel error -f lavfi -i sine=frequency=880:duration=120 -metadata 'title=Tone Two'"
                    " -metadata 'artist=Tarnel Test' -metadata 'album=Test Album' -c:a flac two.flac"
                    " && ffmpeg -loglevel error -f lavfi -i color=c=red:s=16x16 -frames:v 1 cover.png";
  return std::system(cmd.c_str()) == 0 ? dir : std::string();
}

class MprisPlayer : public MediaRoundsTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bus_.ready());
    ASSERT_TRUE(pulse_.ready()) << "pulseaudio did not start";
    env_.set("DBUS_SESSION_BUS_ADDRESS", bus_.address());
    ASSERT_FALSE(make_tracks(pulse_.dir()).empty()) << "ffmpeg could not make the tracks";
    auto connection = open_test_bus(bus_.address());
    ASSERT_TRUE(connection) << connection.error();
    // The players are the test's children: only the test itself is ours.
    auto sessions = MprisSessions::open(*connection, [](uint32_t pid) { return pid == uint32_t(::getpid()); });
    ASSERT_TRUE(sessions) << sessions.error();
    sessions_ = *sessions;
    platform_.media = sessions_;
  }

  Child start_player(std::vector<std::string> tracks = {"one.flac", "two.flac"}) {
    std::vector<std::string> argv{"mpv",        "--no-config", "--no-terminal", "--idle=yes", "--keep-open=yes",
                                  "--vo=null",  "--ao=pulse",  std::string("--script=") + kMprisScript};
    for (const auto& t : tracks) argv.push_back(pulse_.dir() + "/" + t);
    return Child(argv);
  }

  // mpv as Debian sets it up, its configuration read (an empty home's and
  // the system's, which loads the plugin from /etc/mpv/scripts), and the
  // plugin named again: it owns two names from one connection.
  Child start_player_with_plugin_twice(const std::string& track) {
    std::string home = fresh_folder("mpv-home");
    return Child({"mpv", "--no-terminal", "--idle=yes", "--keep-open=yes", "--vo=null", "--ao=pulse",
                  std::string("--script=") + kMprisScript, pulse_.dir() + "/" + track},
                 {{"HOME", home}, {"XDG_CONFIG_HOME", home + "/.config"}});
  }


  static std::string playerctl(const std::string& what) { return output_of("playerctl -p mpv " + what); }

  PrivateBus bus_;
  PulseDaemon pulse_;
  tarnel::testing::ScopedEnvironment env_;
  std::shared_ptr<MprisSessions> sessions_;
};

TEST_F(MprisPlayer, RoundsCarryWhatThePlayerPlaysAndCommandsReachIt) {
  Child player = start_player();
  ASSERT_TRUE(round_until([](const media::MediaRound& r) { return r.status["title"] == "Tone One" && r.status["is_playing"] == true; }))
      << last_.status.dump();
  EXPECT_EQ(last_.status["artist"], "Tarnel Test");
  EXPECT_NEAR(last_.status["duration_secs"].get<double>(), 120.0, 1.0);
  EXPECT_EQ(last_.source["app"], "mpv");
  EXPECT_EQ(last_.source["kind"], "music");
  // The art is read once per track; a later round may carry "" (nothing new).
  std::string art = last_.status["album_art"];
  if (art.empty()) art = cache_.get();
  EXPECT_TRUE(art.starts_with("data:image/png;base64,iVBORw0KGgo")) << art.substr(0, 40);
  ASSERT_TRUE(round_until([](const media::MediaRound& r) { return r.status["position_secs"].get<double>() >= 1.0; }));

  ASSERT_TRUE(media::media_transport(platform_, state_, media::Transport::TogglePlayPause));
  EXPECT_TRUE(wait_until([] { return playerctl("status") == "Paused"; }));
  EXPECT_TRUE(round_until([](const media::MediaRound& r) { return r.status["is_playing"] == false; }));
  ASSERT_TRUE(media::media_transport(platform_, state_, media::Transport::TogglePlayPause));
  EXPECT_TRUE(wait_until([] { return playerctl("status") == "Playing"; }));

  ASSERT_TRUE(media::media_transport(platform_, state_, media::Transport::Next));
  EXPECT_TRUE(wait_until([] { return playerctl("metadata title") == "Tone Two"; }));
  EXPECT_TRUE(round_until([](const media::MediaRound& r) { return r.status["title"] == "Tone Two"; })) << last_.status.dump();
  ASSERT_TRUE(media::media_transport(platform_, state_, media::Transport::Previous));
  EXPECT_TRUE(wait_until([] { return playerctl("metadata title") == "Tone One"; }));

  ASSERT_TRUE(round_until([](const media::MediaRound& r) { return r.status["title"] == "Tone One"; }));
  auto seek = media::media_seek(platform_, state_, 60.0);
  ASSERT_TRUE(seek) << seek.error();
  EXPECT_TRUE(wait_until([] {
    double at = std::atof(playerctl("position").c_str());
    return at >= 59.0 && at < 100.0;
  })) << playerctl("position");
  // The player's Seeked signal moves the round's position without a read.
  EXPECT_TRUE(round_until([](const media::MediaRound& r) { return r.status["position_secs"].get<double>() >= 59.0; }))
      << last_.status.dump();
}

TEST_F(MprisPlayer, HungOrKilledPlayerNeverStallsTheLoop) {
  Child player = start_player();
  ASSERT_TRUE(round_until([](const media::MediaRound& r) { return r.status["title"] == "Tone One"; })) << last_.status.dump();

  // A player that stops answering: the command ends with an error at its
  // limit, and rounds go on from what the player said last.
  player.signal(SIGSTOP);
  ASSERT_TRUE(wait_until([&] { return player.stopped(); }));
  auto command = std::async(std::launch::async, [&] {
    return media::media_transport(platform_, state_, media::Transport::Next, 500ms);
  });
  EXPECT_EQ(round().status["title"], "Tone One");
  auto status = command.get();
  EXPECT_FALSE(status);

  // Killed in the middle of a call: the call ends, and so does the session.
  auto pending = std::async(std::launch::async, [&] {
    return media::media_transport(platform_, state_, media::Transport::TogglePlayPause);
  });
  player.end();
  EXPECT_FALSE(pending.get());
  EXPECT_TRUE(round_until([](const media::MediaRound& r) { return r.status["title"] == media::kNoMediaTitle; }))
      << last_.status.dump();
  EXPECT_EQ(last_.source["app"], "");

  // A player that comes later is found.
  Child again = start_player();
  EXPECT_TRUE(round_until([](const media::MediaRound& r) { return r.status["title"] == "Tone One"; })) << last_.status.dump();
}

TEST_F(MprisPlayer, TwoPlayersAtOnceArePrimaryAndSecondaryAndCommandsReachThePrimaryOnly) {
  Child first = start_player({"one.flac"});
  ASSERT_TRUE(round_until([](const media::MediaRound& r) { return r.status["title"] == "Tone One" && r.status["is_playing"] == true; }))
      << last_.status.dump();
  Child second = start_player({"two.flac"});
  // One is shown, the other plays beside it (both are "mpv", told apart by
  // their connections; which comes first is another test's).
  ASSERT_TRUE(round_until([](const media::MediaRound& r) {
    if (!r.secondary.is_object()) return false;
    auto a = r.status["title"], b = r.secondary["title"];
    return (a == "Tone One" && b == "Tone Two") || (a == "Tone Two" && b == "Tone One");
  })) << last_.status.dump() << " " << last_.secondary.dump();
  std::string shown = title(), beside = last_.secondary["title"];
  auto states = [] { return output_of("playerctl -a metadata --format '{{title}}:{{status}}' | sort | tr '\\n' ' '"); };
  auto both = [](const std::string& one, const std::string& two) {
    return "Tone One:" + (one) + " Tone Two:" + (two) + " ";
  };
  ASSERT_TRUE(media::media_transport(platform_, state_, media::Transport::TogglePlayPause));
  std::string want = shown == "Tone One" ? both("Paused", "Playing") : both("Playing", "Paused");
  EXPECT_TRUE(wait_until([&] { return states() == want; })) << states();
  // The one still playing comes forward, alone, and takes the next command.
  EXPECT_TRUE(round_until([&](const media::MediaRound& r) {
    return r.status["title"] == beside && r.status["is_playing"] == true && r.secondary.is_null();
  })) << last_.status.dump() << " " << last_.secondary.dump();
  ASSERT_TRUE(media::media_transport(platform_, state_, media::Transport::TogglePlayPause));
  EXPECT_TRUE(wait_until([&] { return states() == both("Paused", "Paused"); })) << states();
}

TEST_F(MprisPlayer, MpvWithItsPluginLoadedTwiceIsOneSession) {
  Child twice = start_player_with_plugin_twice("one.flac");
  ASSERT_TRUE(wait_until([] {
    std::string names = output_of("playerctl -l | sort | tr '\\n' ' '");
    return names.starts_with("mpv mpv.instance");
  })) << output_of("playerctl -l");
  ASSERT_TRUE(round_until([](const media::MediaRound& r) { return r.status["title"] == "Tone One"; }))
      << last_.status.dump();
  // Another mpv heard after both names: once it is read, both were heard.
  Child other = start_player({"two.flac"});
  ASSERT_TRUE(wait_until([&] { return session_count() == 2; }));
  EXPECT_EQ(sessions_->player_count(), 2u);
  // The other one plays beside it, not a second of its own.
  EXPECT_TRUE(round_until([](const media::MediaRound& r) {
    if (!r.secondary.is_object()) return false;
    std::set<std::string> shown{r.status["title"], r.secondary["title"]};
    return shown == std::set<std::string>{"Tone One", "Tone Two"};
  })) << last_.status.dump() << last_.secondary.dump();
  EXPECT_EQ(sessions_->player_count(), 2u);
}

// A "player" on the bus that publishes no properties and signals garbage:
// wrong signatures, wrong value types, lists where strings belong.
TEST(MprisGarbage, BadSignalsAreIgnoredAndGoodOnesStillCount) {
  PrivateBus bus;
  ASSERT_TRUE(bus.ready());
  auto ours = open_test_bus(bus.address());
  auto theirs = open_test_bus(bus.address());
  ASSERT_TRUE(ours && theirs);
  // It lives in this process: nothing counts as ours here.
  auto sessions = MprisSessions::open(*ours, [](uint32_t) { return false; });
  ASSERT_TRUE(sessions);
  GDBusConnection* c = (*theirs)->connection();
  // The player interface with nothing in it: its reading is an empty list.
  static const GDBusInterfaceInfo kEmptyPlayer{-1, const_cast<gchar*>("org.mpris.MediaPlayer2.Player"), nullptr,
                                               nullptr, nullptr, nullptr};
  static const GDBusInterfaceVTable kNoCalls{};
  guint object = g_dbus_connection_register_object(c, "/org/mpris/MediaPlayer2",
                                                   const_cast<GDBusInterfaceInfo*>(&kEmptyPlayer), &kNoCalls, nullptr,
                                                   nullptr, nullptr);
  ASSERT_NE(object, 0u);
  auto owned = (*theirs)->call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                               g_variant_new("(su)", "org.mpris.MediaPlayer2.garbage", 0u), 2000);
  ASSERT_TRUE(owned) << owned.error();
  // Read, then signalled: a player that is dropped meanwhile would not count.
  // Its object answers in this thread's main context, run here meanwhile.
  ASSERT_TRUE(wait_until([&] {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    auto m = (*sessions)->request_async();
    auto list = m ? (*(*m)->get_results())->get_sessions() : Result<std::shared_ptr<MediaSessionList>>();
    return list && *list && (*list)->get_at(0);
  }));

  auto changed = [&](GVariant* params) {
    g_dbus_connection_emit_signal(c, nullptr, "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties",
                                  "PropertiesChanged", params, nullptr);
  };
  auto build_props = [](std::initializer_list<std::pair<const char*, GVariant*>> entries) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
    for (auto [k, v] : entries) g_variant_builder_add(&b, "{sv}", k, v);
    return g_variant_builder_end(&b);
  };
  auto metadata = [&](GVariant* title) {
    return build_props({{"xesam:title", title}, {"xesam:artist", g_variant_new_int32(3)},
                        {"mpris:length", g_variant_new_string("long")}});
  };
  changed(g_variant_new("(i)", 5));
  changed(g_variant_new("(s@a{sv}@as)", "org.mpris.MediaPlayer2.Player",
                        build_props({{"PlaybackStatus", g_variant_new_int32(4)}, {"Metadata", g_variant_new_string("x")},
                                     {"Rate", g_variant_new_double(NAN)}}),
                        g_variant_new_strv(nullptr, 0)));
  changed(g_variant_new("(s@a{sv}@as)", "org.mpris.MediaPlayer2.Player",
                        build_props({{"PlaybackStatus", g_variant_new_string("Dancing")},
                                     {"Metadata", metadata(g_variant_new_int32(1))}}),
                        g_variant_new_strv(nullptr, 0)));
  // Then a well-formed change: playing, with a title; the wrong artist and
  // length types read as none.
  changed(g_variant_new("(s@a{sv}@as)", "org.mpris.MediaPlayer2.Player",
                        build_props({{"PlaybackStatus", g_variant_new_string("Playing")},
                                     {"Metadata", metadata(g_variant_new_string("Judul"))}}),
                        g_variant_new_strv(nullptr, 0)));

  auto world = std::make_shared<sim::SimWorld>();
  Platform p = world->platform();
  p.media = *sessions;
  media::MediaState state;
  AlbumArtCache cache;
  media::MediaLoopState loop;
  media::MediaRound r;
  // A round reads the status and the title one after the other, so one
  // round may see the status before the last change and the title after it.
  EXPECT_TRUE(wait_until([&] {
    r = media::media_round(media::MediaRoundInputs{p, state, cache, media::filetime_now()}, loop);
    return r.status["title"] == "Judul" && r.status["is_playing"] == true;
  })) << r.status.dump();
  EXPECT_EQ(r.status["artist"], media::kUnknownArtist);
  EXPECT_EQ(r.status["duration_secs"], 0.0);
  EXPECT_EQ(r.source["app"], "garbage");
  g_dbus_connection_unregister_object(c, object);
}

TEST(MprisAbsent, NoSessionBusIsNoSession) {
  tarnel::testing::ScopedEnvironment env;
  env.unset("DBUS_SESSION_BUS_ADDRESS");
  env.unset("XDG_RUNTIME_DIR");  // nor systemd's user bus
  EXPECT_FALSE(Bus::open(G_BUS_TYPE_SESSION));
  EXPECT_FALSE(MprisSessions::open(nullptr));
}

}  // namespace
}  // namespace tarnel::platform::linux_desktop
