#include "platform/linux/media/mpris_identity.h"

#include <gtest/gtest.h>

#include "media/classify.h"
#include "platform/sim/sim_world.h"

namespace tarnel::platform::linux_desktop {
namespace {

TEST(PlayerAppId, KnownPlayersTakeTheIdsTheClassifierKnows) {
  struct Case {
    PlayerIdentity who;
    std::string id;
  };
  const Case cases[] = {
      {{"org.mpris.MediaPlayer2.spotify", "spotify", "Spotify"}, "Spotify.exe"},
      {{"org.mpris.MediaPlayer2.spotify", "com.spotify.Client", ""}, "Spotify.exe"},
      {{"org.mpris.MediaPlayer2.firefox.instance_1_84", "firefox-esr", "Mozilla Firefox"}, "firefox.exe"},
      {{"org.mpris.MediaPlayer2.firefox.instance_1_84", "", ""}, "firefox.exe"},
      {{"org.mpris.MediaPlayer2.chromium.instance4721", "chromium", "Chromium"}, "Chrome"},
      {{"org.mpris.MediaPlayer2.chromium.instance9", "google-chrome", "Google Chrome"}, "Chrome"},
      {{"org.mpris.MediaPlayer2.brave.instance2", "brave-browser", "Brave"}, "Brave"},
      {{"org.mpris.MediaPlayer2.vlc", "vlc", "VLC media player"}, "VLC"},
      {{"org.mpris.MediaPlayer2.vlc", "org.videolan.VLC", ""}, "VLC"},
      // Unknown players keep a name of their own: desktop entry, bus word, identity.
      {{"org.mpris.MediaPlayer2.mpv", "mpv", "mpv Media Player"}, "mpv"},
      {{"org.mpris.MediaPlayer2.mpv", "", "mpv Media Player"}, "mpv"},
      {{"org.mpris.MediaPlayer2.rhythmbox", "org.gnome.Rhythmbox3.desktop", "Rhythmbox"}, "org.gnome.rhythmbox3"},
  };
  for (const auto& c : cases) EXPECT_EQ(player_app_id(c.who), c.id) << c.who.bus_name << " " << c.who.desktop_entry;
}

// Every id the table gives is one the classifier knows: it classifies
// differently from an application it does not know, with no window open and
// no album (browsers, video players), or with the track's title in a video
// site's window and an album (music players).
TEST(PlayerAppId, EveryIdOfTheTableIsKnownToTheClassifier) {
  platform::sim::SimWorld bare;
  platform::sim::SimWorld with_window;
  platform::sim::SimWindow w;
  w.hwnd = 10;
  w.title = "Lagu Uji - YouTube";
  with_window.add_window(w);
  auto classes = [&](std::string_view app) {
    return std::pair(media::classify_media_source(bare, app, "", "Lagu Uji"),
                     media::classify_media_source(with_window, app, "Album", "Lagu Uji"));
  };
  auto unknown = classes("someplayer");
  for (auto [name, id] : known_players()) {
    EXPECT_NE(classes(id), unknown) << name << " -> " << id;
    // A name in the table is found however the player writes it.
    std::string upper(name);
    for (auto& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(player_app_id({"", upper, ""}), id) << upper;
  }
}

TEST(PlayerAppId, BusNameWord) {
  EXPECT_EQ(bus_name_word("org.mpris.MediaPlayer2.chromium.instance42"), "chromium");
  EXPECT_EQ(bus_name_word("org.mpris.MediaPlayer2.mpv"), "mpv");
}

}  // namespace
}  // namespace tarnel::platform::linux_desktop
