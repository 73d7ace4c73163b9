#pragma once
// The setup hook: runs once on the main thread when the event loop is ready
// and `main` exists, and brings every part of the running system up.
#include <functional>
#include <optional>

#include "common/result.h"
#include "shell/shell.h"

namespace tarnel::app {

// The long-lived work the hook starts, in its order. Tests replace them to
// see the order without starting threads.
struct SetupLaunchers {
  // The tarnel window's threads (foreground watcher first, keeper last).
  std::function<void(shell::App&)> tarnel_threads;
  // The tracking record, then the heartbeat task.
  std::function<void(shell::App&)> analytics;
  // The starter thread of the clock, spectrum and radial watchers.
  std::function<void(shell::App&)> background_watchers;
  // The media-session task.
  std::function<void(shell::App&)> media_task;
};
SetupLaunchers default_launchers();

// The starter thread's body: starts the watchers in their order, then ends.
void start_background_watchers(shell::App& app);

// An error (the tray menu or icon could not be built) fails the start.
// `tray_image` is the default window icon of the built-in configuration.
Status app_setup(shell::App& app, const std::optional<shell::Image>& tray_image,
                 const SetupLaunchers& launchers = default_launchers());

}  // namespace tarnel::app
