#pragma once
// The default playback device through the sound server's native protocol
// (libpulse; PulseAudio, or PipeWire's pulse server): its master volume and
// mute, and a capture of what it plays from its monitor source.
//
// One connection is kept, with a loop of its own run by whichever caller
// holds it (no thread of ours, nothing awake while nobody asks): every
// enumerator and everything it hands out share it, one caller at a time. It
// is made by the first use and made again by the first use after the server
// went away (a restart, a crash). Every wait for the server ends after
// kPulseLimitMs; a server that is gone or never answers is an error text, so
// the callers answer as for a machine without a playback device. The monitor
// capture is served as float samples at the device's rate and channel count.
#include <memory>
#include <mutex>
#include <string>

#include "common/result.h"
#include "platform/audio_devices.h"

namespace tarnel::platform::linux_desktop {

inline constexpr int kPulseLimitMs = 2000;

class PulseLink;

class PulseAudioDevices : public AudioDevices {
 public:
  void co_initialize_multithreaded() override {}
  Result<std::unique_ptr<MmDeviceEnumerator>> create_device_enumerator() override;
  // The kept connection, made again when the server has gone.
  Result<std::shared_ptr<PulseLink>> link();

 private:
  std::mutex mutex_;
  std::shared_ptr<PulseLink> link_;  // under mutex_
};

// Describes the server and its default output through the kept connection,
// e.g. "pulse: PulseAudio (on PipeWire 0.3.65) 15.0.0, output alsa_output…".
Result<std::string> probe_pulse(PulseAudioDevices& devices);

}  // namespace tarnel::platform::linux_desktop
