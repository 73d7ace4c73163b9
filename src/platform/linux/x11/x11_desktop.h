#pragma once
// The facilities an X11 desktop serves through its window manager and
// drag-and-drop conventions: the foreground program (EWMH active window and
// /proc), the reserved strip (EWMH struts) and file drags (XDND, XFixes).
// Each opens a connection of its own. Without an X display all three stay
// as the base answers them: no foreground program, no reservation, and file
// drags known only by the window under a press.
#include <vector>

#include "platform/linux/desktop_platform.h"

namespace tarnel::platform::linux_desktop {

void adopt_x11_desktop(Platform& base, std::vector<FacilityState>& states);

}  // namespace tarnel::platform::linux_desktop
