#pragma once
// The tarnel window's inline commands. The router reads the arguments and
// finds the calling window; these answer with the reply's JSON value or an
// error text.
#include <nlohmann/json.hpp>

#include "common/result.h"
#include "shell/shell.h"

namespace tarnel {

// `height` clamped to 40..600, applied to the calling window.
Result<nlohmann::json> tarnel_set_height(shell::App& app, shell::Window& calling, double height);
// Keyboard focus to the calling window; errors ignored.
Result<nlohmann::json> tarnel_focus(shell::App& app, shell::Window& calling);
// The calling window gives the keyboard back (see Window::release_focus):
// the page's views that took typing have all closed.
Result<nlohmann::json> tarnel_unfocus(shell::App& app, shell::Window& calling);
Result<nlohmann::json> settings_recenter(shell::App& app);
// `height` rounded and clamped to 0..200; a changed value schedules the work area.
Result<nlohmann::json> tarnel_set_reserve(shell::App& app, double height);

}  // namespace tarnel
