#pragma once
// The settings window: opened on demand, brought to the front when it exists.
#include "shell/shell.h"

namespace tarnel::app {

// The window's definition for an appTheme value.
shell::WindowConfig settings_window_config(const std::string& app_theme);

// Starts open_settings_window_task on the async runtime and returns at once.
void open_settings_window(shell::App& app);

// Restores, shows and focuses an existing settings window, or creates it in
// the colours of the current appTheme. Failures go to standard error.
void open_settings_window_task(shell::App& app);

}  // namespace tarnel::app
