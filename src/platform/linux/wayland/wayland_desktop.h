#pragma once
// The facilities a Wayland session serves through its compositor, laid over
// what the X11 desktop (XWayland's) found: the foreground program from the
// compositor's toplevel list, the backdrop from its screen copies. Each
// opens a connection of its own to the compositor. Where the compositor
// offers neither (GNOME's mutter) they say so: no foreground program, and a
// screen nothing can be read from, since XWayland's root holds no picture of
// Wayland windows. Drags from Wayland programs are never seen (nothing on
// Wayland announces them to a bystander), which the start-up line says too.
// On an X11 session (no WAYLAND_DISPLAY) nothing changes.
#include <string>
#include <vector>

#include "platform/linux/desktop_platform.h"

namespace tarnel::platform::linux_desktop {

// The globals the start-up line names when the compositor offers them.
std::vector<std::string> wayland_globals_of_note(const std::vector<std::string>& offered);

void adopt_wayland_desktop(Platform& base, std::vector<FacilityState>& states);
// The same for the compositor at `display` (a socket's path).
void adopt_wayland_desktop(Platform& base, std::vector<FacilityState>& states, const std::string& display);

}  // namespace tarnel::platform::linux_desktop
