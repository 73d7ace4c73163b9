#pragma once
// The command wrappers of the file tools: they read the arguments and hand
// the bodies (files/) to the blocking pool. Failures of the tools that
// answer with messages travel as FileMessage objects.
#include "app/command_table.h"

namespace tarnel::app {

std::expected<BlockingWork, nlohmann::json> file_action_command(Call& call);
std::expected<BlockingWork, nlohmann::json> file_inspect_command(Call& call);
std::expected<BlockingWork, nlohmann::json> file_tools_command(Call& call);
std::expected<BlockingWork, nlohmann::json> file_properties_command(Call& call);
std::expected<BlockingWork, nlohmann::json> file_convert_command(Call& call);
std::expected<BlockingWork, nlohmann::json> file_rename_command(Call& call);
std::expected<BlockingWork, nlohmann::json> file_paste_command(Call& call);
std::expected<BlockingWork, nlohmann::json> file_pick_folder_command(Call& call);
std::expected<BlockingWork, nlohmann::json> file_explorer_folder_command(Call& call);
std::expected<BlockingWork, nlohmann::json> file_crop_preview_command(Call& call);
std::expected<BlockingWork, nlohmann::json> file_crop_apply_command(Call& call);

}  // namespace tarnel::app

