#include "media/volume_commands.h"

#include <algorithm>
#include <optional>

#include "platform/endpoint_volume.h"

namespace tarnel::media {

namespace {

// Under VOLUME_LOCK: opens the endpoint, lets `target` choose the level from
// it, sets it, unmutes above 0 (a failure there is ignored) and reads back.
template <typename Target>
Result<float> change_volume(platform::Platform& p, VolumeLock& lock, Target target) {
  std::lock_guard guard(lock.mutex);
  if (lock.poisoned) return fail(kPoisonedLock);
  try {
    auto volume = platform::open_audio_endpoint(p);
    if (!volume) return fail(volume.error());
    auto& v = **volume;
    Result<float> x = target(v);
    if (!x) return fail(x.error());
    if (auto s = v.set_master_volume_level_scalar(*x); !s) return fail(s.error());
    if (*x > 0) (void)v.set_mute(false);
    return v.get_master_volume_level_scalar();
  } catch (...) {
    lock.poisoned = true;  // the device may be half-changed
    throw;
  }
}

}  // namespace

Result<float> volume_get(platform::Platform& p) {
  auto volume = platform::open_audio_endpoint(p);
  if (!volume) return fail(volume.error());
  return (*volume)->get_master_volume_level_scalar();
}

Result<float> volume_set(platform::Platform& p, VolumeLock& lock, float value) {
  return change_volume(p, lock, [&](platform::AudioEndpointVolume&) -> Result<float> {
    return std::clamp(value, 0.0f, 1.0f);
  });
}

Result<float> volume_step(platform::Platform& p, VolumeLock& lock, float delta) {
  return change_volume(p, lock, [&](platform::AudioEndpointVolume& v) -> Result<float> {
    auto current = v.get_master_volume_level_scalar();
    if (!current) return fail(current.error());
    return std::clamp(*current + delta, 0.0f, 1.0f);
  });
}

}  // namespace tarnel::media
