/*
 * Two shapes of handler are declared here, told apart by their return type. The cmd_ functions
 * hand back a finished CommandResult, while the prepare_ functions hand back either a BlockingWork
 * still to be run or the JSON of an error. A prepare_ function can therefore refuse a call before
 * there is any work to run.
 */
#pragma once
// The system status and device commands: argument reading and the JSON of
// the replies around the status module.
#include "app/command_table.h"

namespace tarnel::app {

CommandResult cmd_system_status(Call& call);
CommandResult cmd_power_status(Call& call);
CommandResult cmd_system_open_page(Call& call);
CommandResult cmd_headset_watch_start(Call& call);

// Test the result before taking the work out of it: dereferencing a std::expected that holds its
// error is undefined behaviour.
std::expected<BlockingWork, nlohmann::json> prepare_system_radios(Call& call);
std::expected<BlockingWork, nlohmann::json> prepare_system_radio_set(Call& call);
std::expected<BlockingWork, nlohmann::json> prepare_system_airplane_set(Call& call);
std::expected<BlockingWork, nlohmann::json> prepare_wifi_list(Call& call);
std::expected<BlockingWork, nlohmann::json> prepare_wifi_connect(Call& call);
std::expected<BlockingWork, nlohmann::json> prepare_wifi_disconnect(Call& call);
std::expected<BlockingWork, nlohmann::json> prepare_bluetooth_list(Call& call);
std::expected<BlockingWork, nlohmann::json> prepare_system_volume_get(Call& call);
std::expected<BlockingWork, nlohmann::json> prepare_system_volume_set(Call& call);
std::expected<BlockingWork, nlohmann::json> prepare_get_display_brightness(Call& call);
std::expected<BlockingWork, nlohmann::json> prepare_set_display_brightness(Call& call);
std::expected<BlockingWork, nlohmann::json> prepare_battery_saver_enable(Call& call);
std::expected<BlockingWork, nlohmann::json> prepare_battery_saver_restore(Call& call);
std::expected<BlockingWork, nlohmann::json> prepare_headset_battery(Call& call);

}  // namespace tarnel::app
