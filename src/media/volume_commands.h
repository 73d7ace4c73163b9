#pragma once
// The master volume of the default playback device as a scalar 0..1, read,
// set and stepped. Set and step hold VOLUME_LOCK around their whole device
// work (open, read, write, read back) so two changes never interleave; get
// takes no lock. Run them on blocking-pool workers.
#include "common/result.h"
#include "media/media_state.h"
#include "platform/platform.h"

namespace tarnel::media {

inline constexpr const char* kPoisonedLock = "poisoned lock: another task failed inside";

Result<float> volume_get(platform::Platform& p);
// The scalar read back after the change.
Result<float> volume_set(platform::Platform& p, VolumeLock& lock, float value);
Result<float> volume_step(platform::Platform& p, VolumeLock& lock, float delta);

}  // namespace tarnel::media
