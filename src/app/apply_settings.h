#pragma once
// Changing the live settings while the system runs: the apply step and the
// two commands through which the pages read and change the record.
#include <nlohmann/json.hpp>

#include "app/command_table.h"
#include "common/result.h"
#include "settings/settings_record.h"
#include "shell/shell.h"

namespace tarnel::app {

// Merges `patch` (when it is an object) over the live record, validates and
// sanitises it, and brings the running system in line: start with the
// session, settings.json, the two flags, the tarnel's visibility and work
// area, the settings window's colours, the tray menu, and "settings-changed"
// to every window. Main thread only.
Result<Settings> apply_settings(shell::App& app, const nlohmann::json& patch);

// The settings window's theme and opaque background for an appTheme value.
shell::Theme settings_window_theme(const std::string& app_theme);
shell::Rgba settings_window_background(const std::string& app_theme);

// settings_get (inline) and settings_save (async; the apply runs on the main
// thread and the task waits for it without holding a thread).
CommandResult settings_get_command(Call& call);
Task<CommandResult> settings_save_command(Call call);

}  // namespace tarnel::app
