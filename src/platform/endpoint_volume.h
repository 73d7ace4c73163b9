#pragma once
// IAudioEndpointVolume of one device, and `open_audio_endpoint`, the one way
// the volume commands reach the default playback device's master volume.
//
// Every command opens its own endpoint volume, uses it on the calling thread
// and drops it (the release) before it replies; nothing is cached.
#include <memory>

#include "common/result.h"

namespace tarnel::platform {

class AudioEndpointVolume {
 public:
  virtual ~AudioEndpointVolume() = default;
  // GetMasterVolumeLevelScalar: 0.0 .. 1.0.
  virtual Result<float> get_master_volume_level_scalar() = 0;
  // SetMasterVolumeLevelScalar(level, nullptr): no event context.
  virtual Status set_master_volume_level_scalar(float level) = 0;
  // GetMute / SetMute(mute, nullptr).
  virtual Result<bool> get_mute() = 0;
  virtual Status set_mute(bool mute) = 0;
};

struct Platform;

// COM for the calling thread (multithreaded; the outcome is ignored), the
// device enumerator, the default render endpoint for the console role, and
// its endpoint volume; the device and the enumerator are released before it
// returns. A failing step gives its Windows error text. Call it on a worker
// of the blocking pool, never on the main thread or an async worker.
Result<std::unique_ptr<AudioEndpointVolume>> open_audio_endpoint(Platform& p);

}  // namespace tarnel::platform
