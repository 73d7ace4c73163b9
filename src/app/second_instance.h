#pragma once
// A second launch brings the running instance forward instead of starting
// another one.
#include <string>
#include <vector>

#include "shell/shell.h"

namespace tarnel::app {

// Shows the tarnel when it is enabled, then opens or focuses the settings
// window. The launch's arguments and folder are not used.
void on_second_instance(shell::App& app, std::vector<std::string> argv, std::string cwd);

}  // namespace tarnel::app
