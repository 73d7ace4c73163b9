#pragma once
// The `radial` window: a transparent, undecorated, always-on-top web-view
// window that never takes the focus and has no taskbar entry. Built once on
// demand and parked (32 x 32 at the origin, letting the mouse through)
// between drags.
#include "shell/shell.h"
#include "shell/window_config.h"
#include "tarnel/tarnel_state.h"

namespace tarnel::radial {

shell::WindowConfig radial_window_config();

// The creation task's body: builds the window unless it exists. A failed
// build clears RADIAL_WINDOW_CREATING so that the watcher asks again.
void create_radial_window(shell::App& app, TarnelState& flags);

// Spawns create_radial_window on the shared async runtime.
void spawn_create_radial_window(shell::App& app);

// Starts the watcher's thread; it runs for the life of the process.
void start_radial_watch_thread(shell::App& app);

}  // namespace tarnel::radial
