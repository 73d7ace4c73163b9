#pragma once
// Start with the session, brought in line with the `autostart` setting
// through the shell's service.
#include "common/result.h"
#include "shell/shell.h"

namespace tarnel::app {

// Registers the running executable, whether or not it is registered already.
Status enable_autostart(shell::App& app);
// Removes the registration when it is on, or when the query fails (the entry
// might still be there). Fails only when the registration remains.
Status disable_autostart(shell::App& app);

}  // namespace tarnel::app
