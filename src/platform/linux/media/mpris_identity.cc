/*
 * Turns what a player says of itself into one application id. The desktop entry, its last dotted
 * part, the bus-name word and the identity are lowered and looked up in a fixed table, and the
 * first hit wins. With no hit, the first of entry, word and identity that the player gave becomes
 * the id.
 */
#include "platform/linux/media/mpris_identity.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace tarnel::platform::linux_desktop {

namespace {

constexpr std::string_view kPrefix = "org.mpris.MediaPlayer2.";

// Lower-case names a player goes by (desktop entry, its last dotted part,
// bus-name word, identity) and the id the same application has elsewhere.
constexpr auto kKnownPlayers = std::to_array<std::pair<std::string_view, std::string_view>>({
    {"spotify", "Spotify.exe"},
    {"com.spotify.client", "Spotify.exe"},
    {"firefox", "firefox.exe"},
    {"firefox-esr", "firefox.exe"},
    {"mozilla firefox", "firefox.exe"},
    {"librewolf", "librewolf.exe"},
    {"waterfox", "waterfox.exe"},
    {"chromium", "Chrome"},
    {"chromium-browser", "Chrome"},
    {"google-chrome", "Chrome"},
    {"chrome", "Chrome"},
    {"brave", "Brave"},
    {"brave-browser", "Brave"},
    {"microsoft-edge", "MSEdge"},
    {"msedge", "MSEdge"},
    {"opera", "Opera"},
    {"vivaldi", "Vivaldi"},
    {"vivaldi-stable", "Vivaldi"},
    {"thorium", "Thorium"},
    {"vlc", "VLC"},
    {"vlc media player", "VLC"},
    {"deezer", "Deezer"},
    {"tidal-hifi", "TIDAL"},
    {"youtube-music", "YouTubeMusic"},
    {"youtube music", "YouTubeMusic"},
    {"stremio", "Stremio"},
    {"soundcloud", "SoundCloud"},
    {"amazon-music", "AmazonMusic"},
});

std::string lowered(std::string_view s) {
  std::string out(s);
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
  // plain char may hold for non-ASCII bytes.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

}  // namespace

std::span<const std::pair<std::string_view, std::string_view>> known_players() { return kKnownPlayers; }

namespace {

std::string_view known(std::string_view name) {
  for (auto [from, to] : kKnownPlayers)
    if (from == name) return to;
  // An empty view means no match, so ids in the table must not be empty.
  return {};
}

// Lowering comes first so that ".Desktop" is cut too; 8 is the length of the suffix.
std::string entry_stem(std::string_view entry) {
  std::string s = lowered(entry);
  if (s.ends_with(".desktop")) s.resize(s.size() - 8);
  return s;
}

}  // namespace

std::string bus_name_word(std::string_view bus_name) {
  if (!bus_name.starts_with(kPrefix)) return std::string(bus_name);
  std::string_view rest = bus_name.substr(kPrefix.size());
  // Without a further dot, find gives npos and substr keeps the whole rest.
  return std::string(rest.substr(0, rest.find('.')));
}

std::string player_app_id(const PlayerIdentity& who) {
  std::string entry = entry_stem(who.desktop_entry);
  // "org.videolan.VLC" gives "vlc" here, which the table turns into "VLC"; an entry without dots
  // is taken whole.
  std::string entry_last = entry.substr(entry.rfind('.') == std::string::npos ? 0 : entry.rfind('.') + 1);
  std::string word = lowered(bus_name_word(who.bus_name));
  std::string identity = lowered(who.identity);
  for (const std::string* name : {&entry, &entry_last, &word, &identity})
    if (!name->empty())
      if (auto id = known(*name); !id.empty()) return std::string(id);
  if (!who.desktop_entry.empty()) return entry_stem(who.desktop_entry);
  // Taken from the bus name again, since `word` was lowered for the lookup and the id keeps its
  // own case.
  if (!word.empty()) return bus_name_word(who.bus_name);
  return who.identity;
}

}  // namespace tarnel::platform::linux_desktop
