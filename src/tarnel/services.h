#pragma once
// What the shell, the router and the settings code use of the tarnel window.
// State lives in managed state (TarnelState, HitRectState, SettingFlags).
#include <string>

#include "common/result.h"
#include "shell/shell.h"

namespace tarnel {

// Shows `main` when the tarnel is enabled and not paused: re-centres it when
// it drifted, shows it and sets it always on top. Failures are ignored.
void show_tarnel(shell::App& app);
// True: show_tarnel; false: hide `main`.
void set_tarnel_visible(shell::App& app, bool visible);
// Places `main` at the top centre of its monitor with the given logical height.
Status apply_tarnel_geometry(shell::App& app, shell::Window& main, double height);
// Places `main` again from its current scale factor and height.
void reapply_tarnel_geometry(shell::App& app);
// Posts update_app_bar to the main thread.
void schedule_work_area(shell::App& app);
// Unregisters the top-edge app bar, if any. Never fails; harmless twice.
void remove_app_bar(shell::App& app);
// APP_HANDLE: lets the app bar's window procedure refresh the bar after
// display, DPI and taskbar changes. Called by the setup sequence.
void record_app_handle(shell::App& app);

}  // namespace tarnel
