#pragma once
// The tray icon's menu, its click and the menu's actions.
#include <nlohmann/json.hpp>

#include "app/command_table.h"
#include "common/result.h"
#include "shell/shell.h"

namespace tarnel::app {

inline constexpr const char* kTrayIconId = "tarnel-tray";
inline constexpr const char* kTrayTooltip = "Riridud Tarnels";

// The nine entries, from the current settings and TARNEL_ENABLED.
Result<shell::Menu> build_tray_menu(shell::App& app);

// The icon's handler: a left-button release shows the tarnel when it is
// enabled, otherwise opens the settings window.
void on_tray_icon_event(shell::App& app, const shell::TrayIconEvent& event);

// The application-wide menu listener (tray menu and the tarnel's pop-up).
void on_tray_menu_event(shell::App& app, const std::string& id);

// Posts a one-key settings patch to the main thread and returns at once.
void schedule_settings_patch(shell::App& app, nlohmann::json patch);
void apply_settings_patch_on_main(shell::App& app, const nlohmann::json& patch);

// tarnel_show_menu: a fresh copy of the menu as a pop-up over the calling
// window at the cursor.
CommandResult tarnel_show_menu_command(Call& call);

// Removes the work-area reservation and asks the event loop to exit with 0;
// when the loop is gone, ends the process with 0 at once.
void quit_app(shell::App& app);

}  // namespace tarnel::app
