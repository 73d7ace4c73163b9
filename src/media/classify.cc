/*
 * Decides the kind and site of a media session by trying the strongest evidence first and
 * returning at the first answer. A known application id settles it alone; VLC and Zune Music are
 * judged by the album; other sessions have their title searched for in the visible window titles,
 * where site names give the answer. What is left goes by the album for browsers and is music
 * otherwise. Matching is by substring on lowered text, and no state is kept between calls.
 */
#include "media/classify.h"

#include <array>
#include <cctype>

#include "common/utf16.h"
#include "media/media_text.h"

namespace tarnel::media {

namespace {

// Application ids are package names: written without spaces.
constexpr auto kMusicApps = std::to_array<std::string_view>(
    {"spotify", "applemusic", "itunes", "tidal", "deezer", "amazonmusic", "foobar", "musicbee", "winamp", "aimp",
     "soundcloud", "pandora", "qobuz", "yandexmusic", "resso", "youtubemusic", "ytmdesktop"});
// Entries must be in lower case: they are compared with the lowered id, so a capital letter would
// keep an entry from matching.
constexpr auto kVideoApps = std::to_array<std::string_view>(
    {"netflix", "primevideo", "disneyplus", "hbomax", "zunevideo", "mpc-hc", "mpc-be", "potplayer", "kmplayer",
     "stremio"});
constexpr auto kBrowsers = std::to_array<std::string_view>({"chrome", "msedge", "microsoftedge", "firefox", "brave",
                                                            "opera", "vivaldi", "iexplore", "thorium", "librewolf",
                                                            "waterfox"});
// What sites put in a tab title: written with spaces.
constexpr auto kMusicWords = std::to_array<std::string_view>({"youtube music", "spotify", "soundcloud", "deezer",
                                                              "tidal", "apple music", "amazon music", "pandora",
                                                              "bandcamp", "joox"});
// "youtube" is also part of "youtube music", so the music words have to be tested before these.
constexpr auto kVideoWords = std::to_array<std::string_view>(
    {"youtube", "netflix", "twitch", "vimeo", "disney", "prime video", "hbo", "vidio", "wetv", "viu", "iqiyi",
     "bilibili", "dailymotion", "tiktok", "facebook", "hotstar", "crunchyroll"});

bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

template <size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& words) {
  for (auto w : words)
    if (contains(text, w)) return true;
  return false;
}

// Such an id, for example 308046B0AF4A39CB, is later treated as a browser. The length must be
// exactly 16; with 15 digits the id counts as unknown.
bool is_hex_id(std::string_view app) {
  if (app.size() != 16) return false;
  for (char c : app)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// An album made up of white space counts as no album.
std::string kind_from_album(std::string_view album) { return trim_unicode(album).empty() ? "video" : "music"; }

MediaSource browser_source(platform::WindowManager& windows, const std::string& kind) {
  if (kind == "music") return {"music", ""};
  // The Netflix check ignores the session's title: one visible window naming Netflix is enough,
  // even if it shows the home page.
  return {"video", netflix_window_open(windows) ? "netflix" : ""};
}

}  // namespace

std::vector<std::string> visible_titles_containing(platform::WindowManager& windows, std::string_view needle) {
  std::vector<std::string> kept;
  for (auto hwnd : windows.enum_windows()) {
    if (!windows.is_window_visible(hwnd)) continue;
    auto text = windows.window_text(hwnd);
    if (text.empty()) continue;
    // Lowering happens here for the window's text only; a needle with capitals would find nothing.
    std::string lowered = to_lower_unicode(utf16_to_utf8(text));
    if (contains(lowered, needle)) kept.push_back(std::move(lowered));
  }
  return kept;
}

bool netflix_window_open(platform::WindowManager& windows) {
  return !visible_titles_containing(windows, "netflix").empty();
}

MediaSource classify_media_source(platform::WindowManager& windows, std::string_view app_id, std::string_view album,
                                  std::string_view title) {
  std::string app = to_lower_unicode(app_id);
  // Without an id nothing more is looked at, neither album nor windows.
  if (app.empty()) return {"music", ""};
  if (contains_any(app, kMusicApps)) return {"music", ""};
  if (contains_any(app, kVideoApps)) return {"video", contains(app, "netflix") ? "netflix" : ""};
  bool browser = contains_any(app, kBrowsers) || is_hex_id(app_id);

  // This stands before the window scan, so a browser tab with the same title cannot overrule the
  // album: VLC with an album is music even beside "Song - YouTube".
  if (contains(app, "vlc") || contains(app, "zunemusic")) {
    std::string kind = kind_from_album(album);
    if (!browser) return {kind, ""};
    return browser_source(windows, kind);
  }

  std::string needle = to_lower_unicode(trim_unicode(title));
  // A very short title would occur in unrelated window titles, and an empty one in all of them.
  // Code points are counted, not bytes, so "été" with its 5 bytes passes as 3.
  if (code_point_count(needle) >= 3) {
    auto matches = visible_titles_containing(windows, needle);
    auto any = [&](auto pred) {
      for (const auto& m : matches)
        if (pred(m)) return true;
      return false;
    };
    // Each question is put to all matching windows before the next one. With "Song - YouTube" and
    // "Song | Spotify" open the answer is music, in whichever order the windows are listed.
    if (any([](const std::string& m) { return contains_any(m, kMusicWords); })) return {"music", ""};
    if (any([](const std::string& m) { return contains_any(m, kVideoWords); })) {
      // YouTube is asked for before Netflix, so it wins when both show the title.
      if (any([](const std::string& m) { return contains(m, "youtube") && !contains(m, "youtube music"); }))
        return {"video", "youtube"};
      if (any([](const std::string& m) { return contains(m, "netflix"); })) return {"video", "netflix"};
      return {"video", ""};
    }
  }

  // No window settled it: an unknown application is taken as music, and only a browser is judged
  // by its album.
  if (!browser) return {"music", ""};
  return browser_source(windows, kind_from_album(album));
}

}  // namespace tarnel::media
