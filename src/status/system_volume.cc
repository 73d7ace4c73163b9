/*
 * Converts between the endpoint's 0.0 to 1.0 scalar and whole percent. A reading needs the
 * endpoint, the level and the mute flag; if one fails, the rest is dropped and the default,
 * unsupported, is returned. A change sets the level before the mute flag, so a failed unmute
 * leaves the new level in place.
 */
#include "status/system_volume.h"

#include <algorithm>
#include <cmath>

#include "platform/endpoint_volume.h"

namespace tarnel::status {

nlohmann::ordered_json SystemVolume::to_json() const {
  return {{"supported", supported}, {"level", level}, {"muted", muted}};
}

uint8_t volume_percent(float scalar) {
  // In 32-bit arithmetic, as the device reports it: 0.505 reads as 51.
  float percent = std::round(scalar * 100.0f);
  // Written as a negation so that NaN, which fails every comparison, also gives 0 instead of
  // reaching the cast.
  if (!(percent >= 0.0f)) return 0;
  return uint8_t(std::min(percent, 100.0f));
}

SystemVolume system_volume_get(platform::Platform& p) {
  auto endpoint = platform::open_audio_endpoint(p);
  if (!endpoint) return {};
  auto scalar = (*endpoint)->get_master_volume_level_scalar();
  if (!scalar) return {};
  auto muted = (*endpoint)->get_mute();
  if (!muted) return {};
  return {true, volume_percent(*scalar), *muted};
}

Status system_volume_set(platform::Platform& p, uint8_t level) {
  auto endpoint = platform::open_audio_endpoint(p);
  if (!endpoint) return fail(endpoint.error());
  if (auto s = (*endpoint)->set_master_volume_level_scalar(float(std::min<uint8_t>(level, 100)) / 100.0f); !s) return s;
  // Level 0 leaves the mute flag as it was, muted or not.
  if (level > 0)
    if (auto s = (*endpoint)->set_mute(false); !s) return s;
  return ok();
}

}  // namespace tarnel::status
