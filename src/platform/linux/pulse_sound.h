#pragma once
// The default playback device through the sound server's native protocol
// (libpulse; PulseAudio, or PipeWire's pulse server): its master volume and
// mute, and a capture of what it plays from its monitor source.
//
// No connection is kept: every enumerator connects on the calling thread with
// a loop of its own (no thread of ours, nothing awake while nobody asks), and
// everything it hands out shares that connection, used by one thread at a
// time as the seam allows. Every wait for the server ends after
// kPulseLimitMs; a server that is gone or never answers is an error text, so
// the callers answer as for a machine without a playback device. The monitor
// capture is served as float samples at the device's rate and channel count.
#include <memory>
#include <string>

#include "common/result.h"
#include "platform/audio_devices.h"

namespace tarnel::platform::linux_desktop {

inline constexpr int kPulseLimitMs = 2000;

class PulseAudioDevices : public AudioDevices {
 public:
  void co_initialize_multithreaded() override {}
  Result<std::unique_ptr<MmDeviceEnumerator>> create_device_enumerator() override;
};

// Connects once and describes the server and its default output, e.g.
// "pulse: PulseAudio (on PipeWire 0.3.65) 15.0.0, output alsa_output…".
Result<std::string> probe_pulse();

}  // namespace tarnel::platform::linux_desktop
