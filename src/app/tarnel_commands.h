#pragma once
// The tarnel window's commands as the router calls them.
#include "app/command_table.h"

namespace tarnel::app {

CommandResult cmd_tarnel_set_height(Call& call);
CommandResult cmd_tarnel_set_reserve(Call& call);
CommandResult cmd_tarnel_focus(Call& call);
CommandResult cmd_tarnel_unfocus(Call& call);
CommandResult cmd_settings_recenter(Call& call);

}  // namespace tarnel::app
