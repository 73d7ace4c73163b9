/*
 * Checks how a player's bus name, desktop entry and identity are turned into one app id, and how
 * the distinguishing word is cut out of a bus name. Both are tested as plain functions over fixed
 * strings, without a bus.
 */
#include "platform/linux/mpris_identity.h"

#include <gtest/gtest.h>

namespace tarnel::platform::linux_desktop {
namespace {

TEST(PlayerAppId, KnownPlayersTakeTheIdsTheClassifierKnows) {
  struct Case {
    PlayerIdentity who;
    std::string id;
  };
  // Each row gives bus name, desktop entry and identity in that order. Rows with an empty entry
  // check the fallback: the word in firefox.instance_1_84 alone still yields firefox.exe.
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
  // A failed row does not stop the others; the printed names tell which it was.
  for (const auto& c : cases) EXPECT_EQ(player_app_id(c.who), c.id) << c.who.bus_name << " " << c.who.desktop_entry;
}

TEST(PlayerAppId, BusNameWord) {
  EXPECT_EQ(bus_name_word("org.mpris.MediaPlayer2.chromium.instance42"), "chromium");
  EXPECT_EQ(bus_name_word("org.mpris.MediaPlayer2.mpv"), "mpv");
}

}  // namespace
}  // namespace tarnel::platform::linux_desktop
