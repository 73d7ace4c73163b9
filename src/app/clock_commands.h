#pragma once
// The Clock mirror's commands: the debug dump and the two timer actions,
// each run on a blocking worker with its own UI Automation session.
#include "app/command_table.h"

namespace tarnel::app {

std::expected<BlockingWork, nlohmann::json> clock_dump_command(Call& call);
std::expected<BlockingWork, nlohmann::json> clock_timer_toggle_command(Call& call);
std::expected<BlockingWork, nlohmann::json> clock_timer_cancel_command(Call& call);

}  // namespace tarnel::app
