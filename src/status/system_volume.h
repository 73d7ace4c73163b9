#pragma once
// The quick menu's master volume in whole percent. Each call opens its own
// endpoint volume (platform/endpoint_volume.h) and releases it before it
// answers; no lock (the music view's scalar commands have their own).
#include <cstdint>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "platform/platform.h"

namespace tarnel::status {

struct SystemVolume {
  bool supported = false;
  uint8_t level = 0;  // 0..100
  bool muted = false;
  nlohmann::ordered_json to_json() const;
};

// The scalar times 100 to the nearest integer (halves away from zero),
// clamped to 0..100.
uint8_t volume_percent(float scalar);

// Never fails: an unreachable device or a failed reading is unsupported.
SystemVolume system_volume_get(platform::Platform& p);
// Sets min(level, 100) percent and, above 0, switches mute off; a failure
// of either step is the call's error.
Status system_volume_set(platform::Platform& p, uint8_t level);

}  // namespace tarnel::status
