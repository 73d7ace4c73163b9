#pragma once
// The command wrappers of the media and audio code: they read the arguments
// and hand the bodies (media/) to the blocking pool, where waiting for other
// applications and the audio device cannot hold up the async runtime.
#include "app/command_table.h"

namespace tarnel::app {

std::expected<BlockingWork, nlohmann::json> media_toggle_play_command(Call& call);
std::expected<BlockingWork, nlohmann::json> media_next_command(Call& call);
std::expected<BlockingWork, nlohmann::json> media_previous_command(Call& call);
std::expected<BlockingWork, nlohmann::json> media_seek_command(Call& call);
std::expected<BlockingWork, nlohmann::json> media_swap_session_command(Call& call);
CommandResult spectrum_set_active_command(Call& call);
std::expected<BlockingWork, nlohmann::json> volume_get_command(Call& call);
std::expected<BlockingWork, nlohmann::json> volume_set_command(Call& call);
std::expected<BlockingWork, nlohmann::json> volume_step_command(Call& call);

}  // namespace tarnel::app
