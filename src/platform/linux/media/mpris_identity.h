#pragma once
// Which application an MPRIS player is, as the application id the media
// classifier already knows from the other platform (a browser, Spotify, …).
// A player missing from the table keeps its own desktop entry, bus-name
// word or identity as its id: the classifier treats an unknown application
// as music unless a window title says otherwise.
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace tarnel::platform::linux_desktop {

struct PlayerIdentity {
  std::string bus_name;       // org.mpris.MediaPlayer2.<word>[.instance…]
  std::string desktop_entry;  // DesktopEntry, e.g. "firefox-esr" or "org.gnome.Totem"
  std::string identity;       // Identity, e.g. "Mozilla Firefox"
};

// The id of the player; never empty for a player on the bus.
std::string player_app_id(const PlayerIdentity& who);

// The table behind it: a lower-case name a player goes by, and the id the
// same application has elsewhere (which the classifier must know).
std::span<const std::pair<std::string_view, std::string_view>> known_players();

// The word after "org.mpris.MediaPlayer2." up to the next dot.
std::string bus_name_word(std::string_view bus_name);

}  // namespace tarnel::platform::linux_desktop
