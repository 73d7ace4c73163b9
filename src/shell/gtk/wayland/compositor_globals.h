#pragma once
// Asks a Wayland compositor, before GTK opens any display, whether it
// offers a global interface: a connection of its own, the registry read to
// its end with one round trip, and closed again. Bounded: the answer must
// come within `limit`, and at most kMaxGlobals globals are read.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tarnel::shell::gtk::wayland {

inline constexpr size_t kMaxGlobals = 4096;
inline constexpr std::chrono::milliseconds kGlobalsLimit{2000};

// `display`: a socket name or an absolute path, as WAYLAND_DISPLAY holds it
// (empty: libwayland's default). None when the compositor could not be
// reached or did not answer in time.
std::optional<bool> compositor_offers(const std::string& display, std::string_view interface,
                                      std::chrono::milliseconds limit = kGlobalsLimit);

}  // namespace tarnel::shell::gtk::wayland
