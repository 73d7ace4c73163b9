#pragma once
// The scenario file's "media" and "audio" sections (see sim_media_scenario.cc).
#include <nlohmann/json_fwd.hpp>

#include "common/result.h"

namespace tarnel::platform::sim {

class SimMedia;
class SimAudio;

// An error text names the bad key.
Status load_media_scenario(SimMedia& media, const nlohmann::json& section);
Status load_audio_scenario(SimAudio& audio, const nlohmann::json& section);

}  // namespace tarnel::platform::sim
