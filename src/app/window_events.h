#pragma once
// The window-event listener: closing the tarnel only hides it.
#include "shell/shell.h"

namespace tarnel::app {

void on_main_window_event(shell::App& app, shell::Window& window, shell::WindowEvent& event);

}  // namespace tarnel::app
