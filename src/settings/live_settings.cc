/*
 * Looks up the shared settings objects in the shell's state registry and returns the record by
 * value, so callers never hold its lock.
 */
#include "settings/live_settings.h"

#include "shell/shell.h"
#include "shell/state.h"

namespace tarnel {

Settings current_settings(const shell::StateRegistry& state) {
  if (auto live = state.get<SettingsState>()) return live->snapshot();
  return default_settings();
}

Settings current_settings(shell::App& app) { return current_settings(app.state()); }

std::shared_ptr<SettingsState> register_settings_state(shell::StateRegistry& state, const Settings& settings) {
  state.manage(std::make_shared<SettingsState>(settings));
  // Fetched again because an earlier registration stays in force, and then the object made above
  // is not the live one.
  return state.get<SettingsState>();
}

std::shared_ptr<SettingFlags> setting_flags(shell::StateRegistry& state) { return state.at<SettingFlags>(); }

}  // namespace tarnel
