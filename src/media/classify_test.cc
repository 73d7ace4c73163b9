/*
 * Checks the classifier with a table of sessions and open windows, each run in a simulated desktop
 * of its own, and then the text helpers it relies on. The table follows the order of the
 * decisions, so several rows exist to show which evidence wins when two kinds disagree.
 */
#include "media/classify.h"

#include <gtest/gtest.h>

#include "media/media_text.h"
#include "platform/sim/sim_world.h"

namespace tarnel::media {
namespace {

// The fields are filled by position in the table, so a new field in the middle would shift the
// values of the rows.
struct Case {
  const char* name;
  const char* app;
  const char* album;
  const char* title;
  std::vector<const char*> windows;  // visible window titles
  MediaSource expect;
};

TEST(ClassifyMediaSource, Cases) {
  const Case cases[] = {
      {"no application id", "", "", "Song", {}, {"music", ""}},
      {"spotify in any case", "SpotifyAB.SpotifyMusic_zpdnekdrzrea0!Spotify", "", "Song", {}, {"music", ""}},
      {"a video package", "Microsoft.ZuneVideo_8wekyb3d8bbwe!Microsoft.ZuneVideo", "", "Film", {}, {"video", ""}},
      {"netflix id", "4DF9E0F8.Netflix_mcm4njqhnhss8!Netflix.App", "", "Film", {}, {"video", "netflix"}},
      {"browser, YouTube Music tab", "chrome.exe", "", "Song", {"Song - YouTube Music"}, {"music", ""}},
      {"browser, YouTube tab", "msedge.exe", "", "Clip", {"Clip - YouTube"}, {"video", "youtube"}},
      {"browser, no window, album", "firefox.exe", "Album", "Song", {}, {"music", ""}},
      {"browser, no window, no album", "firefox.exe", " ", "Song", {}, {"video", ""}},
      {"browser, no album, Netflix open", "firefox.exe", "", "Song", {"Home - NETFLIX"}, {"video", "netflix"}},
      {"unknown app, no evidence", "some.player", "", "Song", {}, {"music", ""}},
      {"unknown app with a video window", "some.player", "Album", "Clip", {"Clip on Vimeo"}, {"video", ""}},
      {"16 hex digits are a browser", "308046B0AF4A39CB", "", "Song", {}, {"video", ""}},
      {"15 hex digits are not", "308046B0AF4A39C", "", "Song", {}, {"music", ""}},
      {"two characters never scan", "chrome", "Album", "Yo", {"Yo - YouTube"}, {"music", ""}},
      {"music word beats video word", "chrome", "", "Song", {"Song - YouTube", "Song | Spotify"}, {"music", ""}},
      {"both words in one title", "chrome", "", "Song", {"Song - Twitch - Deezer"}, {"music", ""}},
      {"twitch and netflix", "chrome", "", "Show", {"Show - Twitch", "Show - Netflix"}, {"video", "netflix"}},
      {"youtube wins over netflix", "chrome", "", "Show", {"Show - Netflix", "Show - YouTube"}, {"video", "youtube"}},
      {"vlc with an album", "VideoLAN.VLC", "Album", "Song", {"Song - YouTube"}, {"music", ""}},
      {"vlc without an album", "VideoLAN.VLC", "", "Song", {}, {"video", ""}},
      {"title is trimmed and lowered", "chrome", "", "  ÉTÉ  ", {"été - YouTube"}, {"video", "youtube"}},
  };
  // A new world for each row keeps the windows of one case from being evidence in the next.
  for (const auto& c : cases) {
    auto sim = std::make_shared<platform::sim::SimWorld>();
    auto window = [&](platform::Hwnd hwnd, const char* title, bool visible) {
      platform::sim::SimWindow w;
      w.hwnd = hwnd;
      w.title = title;
      w.visible = visible;
      sim->add_window(w);
    };
    // Handles count up from 10 and must stay below 99, which the hidden window uses.
    platform::Hwnd h = 10;
    for (const char* title : c.windows) window(h++, title, true);
    // For the title "Song" this window would match the scan and yield YouTube if hidden windows
    // counted, so the rows without windows test the visibility check too.
    window(99, "Song - YouTube", false);  // hidden windows are no evidence
    auto got = classify_media_source(*sim, c.app, c.album, c.title);
    // The row's name is printed on a mismatch, since the line number is the same for the whole
    // table.
    EXPECT_EQ(got, c.expect) << c.name << ": " << got.kind << "/" << got.site;
  }
}

TEST(MediaText, TrimAndLower) {
  // The no-break, em and ideographic spaces at the ends go, while the plain space between the
  // letters stays.
  EXPECT_EQ(trim_unicode("\u00a0\u2003 a b\u3000\n"), "a b");
  EXPECT_EQ(trim_unicode(" \u2028 "), "");
  EXPECT_EQ(to_lower_unicode("ÄÖÜ SPOTIFY Ωmega"), "äöü spotify ωmega");
  // One letter becomes two code points, i and a combining dot, so lowering may change the length
  // of a text.
  EXPECT_EQ(to_lower_unicode("İ"), "i\u0307");
  // The text has 5 bytes in UTF-8 but 3 code points, just enough for a title to be searched for in
  // the classifier.
  EXPECT_EQ(code_point_count("été"), 3u);
}

}  // namespace
}  // namespace tarnel::media
