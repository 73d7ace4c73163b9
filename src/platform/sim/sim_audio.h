#pragma once
// The simulated Core Audio of SimWorld: the default playback device with its
// master volume and mute, and a loopback capture of what it plays, produced
// by a signal generator (sines at chosen frequencies and levels, noise,
// silence, the silent flag, stalls) in the device's mix format.
//
// Safe for concurrent use: the volume commands, the spectrum thread and a
// test may reach it at the same time. Packets come from the world's clock:
// the real steady clock on a run, a VirtualClock in tests (use_clock).
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio_devices.h"

namespace tarnel::platform::sim {

class VirtualClock;

struct SimTone {
  double frequency_hz = 1000;
  double amplitude = 0.5;  // peak, full scale = 1
};

// What the device plays.
struct SimSignal {
  std::vector<SimTone> tones;
  double noise = 0;          // peak of white noise, full scale = 1
  bool silent_flag = false;  // packets carry AUDCLNT_BUFFERFLAGS_SILENT
  bool null_data = false;    // packets carry no data pointer
  bool stalled = false;      // no packets arrive
};

class SimAudio : public AudioDevices, public std::enable_shared_from_this<SimAudio> {
 public:
  using Now = std::function<std::chrono::steady_clock::time_point()>;

  SimAudio();

  // --- filling ---
  void use_clock(VirtualClock& clock);
  // No default playback device: GetDefaultAudioEndpoint fails.
  void set_device_present(bool present);
  void set_volume(float level, bool muted);
  void set_mix_format(WaveFormat format);
  void set_signal(SimSignal signal);
  // Fails the named call ("CoCreateInstance", "GetDefaultAudioEndpoint",
  // "Activate(IAudioEndpointVolume)", "GetMasterVolumeLevelScalar",
  // "SetMasterVolumeLevelScalar", "GetMute", "SetMute", "Activate(IAudioClient)",
  // "GetMixFormat", "Initialize", "GetService", "Start", "GetNextPacketSize",
  // "GetBuffer") the next `times` times, or always with -1; 0 clears.
  void fail_call(const std::string& call, int times = -1);

  // --- reading back ---
  float volume() const;
  bool muted() const;
  // Capture streams started and not stopped.
  int running_streams() const;
  // Calls that changed something ("SetMasterVolumeLevelScalar 0.5", "SetMute 0",
  // "Initialize loopback 2000000", "Start", "Stop").
  std::vector<std::string> calls() const;

  // --- AudioDevices ---
  void co_initialize_multithreaded() override {}
  Result<std::unique_ptr<MmDeviceEnumerator>> create_device_enumerator() override;

  // Used by the simulated objects.
  Status check(const std::string& call);
  void log(std::string line);
  std::chrono::steady_clock::time_point now() const;
  WaveFormat mix_format() const;
  bool device_present() const;
  void set_level_from_client(float level);
  void set_mute_from_client(bool muted);
  void stream_started(int delta);
  // Frames of the signal from sample index `first`, encoded in `format`.
  void render(const WaveFormat& format, uint64_t first, uint32_t frames, std::vector<uint8_t>& out);
  SimSignal signal() const;

 private:
  mutable std::mutex mutex_;
  Now now_;
  bool present_ = true;
  float level_ = 0.5f;
  bool muted_ = false;
  WaveFormat format_;
  SimSignal signal_;
  int running_ = 0;
  std::map<std::string, int> failures_;
  std::vector<std::string> calls_;
};

// Frames first .. first + frames - 1 of the signal in a stream at `rate` Hz,
// each in -1..1.
void signal_samples(const SimSignal& s, uint32_t rate, uint64_t first, uint32_t frames, std::vector<double>& out);

}  // namespace tarnel::platform::sim
