#pragma once
// The radial overlay's command.
#include "app/command_table.h"

namespace tarnel::app {

// radial_overlay_keep {on}: the radial page holds a menu open; the watcher
// leaves the window raised while it is set.
CommandResult cmd_radial_overlay_keep(Call& call);

}  // namespace tarnel::app
