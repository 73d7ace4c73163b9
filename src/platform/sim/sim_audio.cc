/*
 * Plays the part of a Windows playback endpoint whose volume, mute and loopback stream live in one
 * shared SimAudio. The enumerator hands out a device, the device a volume control or an audio
 * client, and the client a capture client; they share ownership of the SimAudio, which therefore
 * outlives them. Injected failures surface through check(), which most calls pass first. Captured
 * audio is not stored: elapsed clock time says how many frames exist, and render() computes them
 * from their absolute index. A client must be initialized before it gives a capture client, whose
 * packets are then sized, fetched and released in turn.
 */
#include "platform/sim/sim_audio.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include <fmt/format.h>

#include "platform/sim/sim_world.h"
#include "platform/windows_error.h"

namespace tarnel::platform::sim {

namespace {

using Clock = std::chrono::steady_clock;

// The engine hands loopback data over in 10 ms packets and keeps at most the
// 200 ms buffer the client asked for.
constexpr uint32_t kPacketsPerSecond = 100;

class SimEndpointVolume : public AudioEndpointVolume {
 public:
  explicit SimEndpointVolume(std::shared_ptr<SimAudio> audio) : audio_(std::move(audio)) {}
  Result<float> get_master_volume_level_scalar() override {
    if (auto s = audio_->check("GetMasterVolumeLevelScalar"); !s) return fail(s.error());
    return audio_->volume();
  }
  Status set_master_volume_level_scalar(float level) override {
    if (auto s = audio_->check("SetMasterVolumeLevelScalar"); !s) return s;
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(level >= 0.0f && level <= 1.0f)) return fail(windows_error_text(0x80070057, "The parameter is incorrect."));
    audio_->set_level_from_client(level);
    return ok();
  }
  Result<bool> get_mute() override {
    if (auto s = audio_->check("GetMute"); !s) return fail(s.error());
    return audio_->muted();
  }
  Status set_mute(bool mute) override {
    if (auto s = audio_->check("SetMute"); !s) return s;
    audio_->set_mute_from_client(mute);
    return ok();
  }

 private:
  std::shared_ptr<SimAudio> audio_;
};

// Reads the stream as a position, delivered_, that chases the number of frames the clock says have
// been produced since started_.
class SimCaptureClient : public AudioCaptureClient {
 public:
  SimCaptureClient(std::shared_ptr<SimAudio> audio, WaveFormat format, Clock::time_point started)
      : audio_(std::move(audio)), format_(format), started_(started) {}

  // Reports one whole packet or nothing, after dropping what no longer fits the buffer. At 48000
  // Hz a packet is 480 frames and the buffer 9600: with 20000 produced and none taken, delivered_
  // jumps to 10400 and the result is 480.
  Result<uint32_t> get_next_packet_size() override {
    if (auto s = audio_->check("GetNextPacketSize"); !s) return fail(s.error());
    uint64_t produced = produced_frames();
    uint32_t packet = std::max<uint32_t>(1, format_.samples_per_sec / kPacketsPerSecond);
    if (audio_->signal().stalled) {
      delivered_ = produced;  // nothing was played, so nothing piles up
      return 0u;
    }
    uint64_t buffer = uint64_t(format_.samples_per_sec) / 5;
    if (produced > delivered_ + buffer) delivered_ = produced - buffer;  // the engine overwrote what we did not take
    return produced - delivered_ >= packet ? packet : 0u;
  }

  // Renders at delivered_ without moving it, so a second call before release_buffer covers the
  // same frames. It does not test whether a packet is due; that is get_next_packet_size's answer.
  Result<CapturePacket> get_buffer() override {
    if (auto s = audio_->check("GetBuffer"); !s) return fail(s.error());
    uint32_t frames = std::max<uint32_t>(1, format_.samples_per_sec / kPacketsPerSecond);
    SimSignal signal = audio_->signal();
    audio_->render(format_, delivered_, frames, buffer_);
    CapturePacket packet;
    packet.frames = frames;
    packet.data = signal.null_data ? nullptr : buffer_.data();
    packet.flags = signal.silent_flag ? AUDCLNT_BUFFERFLAGS_SILENT : 0;
    pending_ = frames;
    return packet;
  }

  // Moves on by no more than the packet handed out, so a second release changes nothing. Releasing
  // 0 frames leaves the position alone, and the same packet is offered again.
  Status release_buffer(uint32_t frames) override {
    delivered_ += std::min(frames, pending_);
    pending_ = 0;
    return ok();
  }

 private:
  uint64_t produced_frames() const {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(audio_->now() - started_).count();
    if (ns <= 0) return 0;
    // Going to microseconds first keeps the product within 64 bits; nanoseconds times 48000 would
    // overflow after about four days. Example: 1.5 s at 48000 Hz is 1500000 * 48000 / 1000000 =
    // 72000 frames.
    return uint64_t(ns) / 1000 * format_.samples_per_sec / 1000000;
  }

  std::shared_ptr<SimAudio> audio_;
  WaveFormat format_;
  Clock::time_point started_;
  // Index of the next frame to hand out, counted from started_.
  uint64_t delivered_ = 0;
  // Frames of the packet the caller holds; 0 once it is released.
  uint32_t pending_ = 0;
  // Backs CapturePacket::data, so a packet's bytes last only until the next get_buffer or the end
  // of this client.
  std::vector<uint8_t> buffer_;
};

class SimAudioClient : public AudioClient {
 public:
  explicit SimAudioClient(std::shared_ptr<SimAudio> audio) : audio_(std::move(audio)) {}
  // A client dropped without stop() still gives back its place in the running_streams() count.
  ~SimAudioClient() override {
    if (running_) audio_->stream_started(-1);
  }

  Result<WaveFormat> get_mix_format() override {
    if (auto s = audio_->check("GetMixFormat"); !s) return fail(s.error());
    return audio_->mix_format();
  }
  Status initialize(uint32_t share_mode, uint32_t stream_flags, int64_t buffer_duration, int64_t,
                    const WaveFormat& format) override {
    if (auto s = audio_->check("Initialize"); !s) return s;
    if (share_mode != AUDCLNT_SHAREMODE_SHARED) return fail(windows_error_text(AUDCLNT_E_UNSUPPORTED_FORMAT));
    audio_->log(fmt::format("Initialize{} {}", (stream_flags & AUDCLNT_STREAMFLAGS_LOOPBACK) ? " loopback" : "",
                            buffer_duration));
    format_ = format;
    initialized_ = true;
    return ok();
  }
  Result<std::unique_ptr<AudioCaptureClient>> get_capture_client() override {
    if (auto s = audio_->check("GetService"); !s) return fail(s.error());
    if (!initialized_) return fail(windows_error_text(0x88890001));  // AUDCLNT_E_NOT_INITIALIZED
    // Frame 0 of the capture is this moment, not the call to start(). The capture client gets its
    // own copy of the format and start time.
    started_at_ = audio_->now();
    return std::unique_ptr<AudioCaptureClient>(new SimCaptureClient(audio_, format_, started_at_));
  }
  Status start() override {
    if (auto s = audio_->check("Start"); !s) return s;
    // Counts only the change from stopped to running, so repeated starts add one stream; stop()
    // mirrors this.
    if (!running_) audio_->stream_started(1);
    running_ = true;
    audio_->log("Start");
    return ok();
  }
  Status stop() override {
    if (running_) audio_->stream_started(-1);
    running_ = false;
    audio_->log("Stop");
    return ok();
  }

 private:
  std::shared_ptr<SimAudio> audio_;
  WaveFormat format_;
  bool initialized_ = false;
  bool running_ = false;
  Clock::time_point started_at_;
};

class SimDevice : public MmDevice {
 public:
  explicit SimDevice(std::shared_ptr<SimAudio> audio) : audio_(std::move(audio)) {}
  Result<std::unique_ptr<AudioEndpointVolume>> activate_endpoint_volume() override {
    if (auto s = audio_->check("Activate(IAudioEndpointVolume)"); !s) return fail(s.error());
    return std::unique_ptr<AudioEndpointVolume>(new SimEndpointVolume(audio_));
  }
  Result<std::unique_ptr<AudioClient>> activate_audio_client() override {
    if (auto s = audio_->check("Activate(IAudioClient)"); !s) return fail(s.error());
    return std::unique_ptr<AudioClient>(new SimAudioClient(audio_));
  }

 private:
  std::shared_ptr<SimAudio> audio_;
};

class SimEnumerator : public MmDeviceEnumerator {
 public:
  explicit SimEnumerator(std::shared_ptr<SimAudio> audio) : audio_(std::move(audio)) {}
  Result<std::unique_ptr<MmDevice>> default_audio_endpoint(DataFlow flow, Role) override {
    if (auto s = audio_->check("GetDefaultAudioEndpoint"); !s) return fail(s.error());
    // Playback is the only flow simulated: asking for another one fails just as a missing device
    // does. The role makes no difference.
    if (flow != DataFlow::Render || !audio_->device_present())
      return fail(windows_error_text(E_NOTFOUND, "Element not found."));
    return std::unique_ptr<MmDevice>(new SimDevice(audio_));
  }

 private:
  std::shared_ptr<SimAudio> audio_;
};

// Stores the low bytes of v, lowest first: 0x1234 over 2 bytes becomes 34 12. The caller makes
// sure they fit in out.
void put_le(std::vector<uint8_t>& out, size_t at, uint32_t v, int bytes) {
  for (int b = 0; b < bytes; ++b) out[at + b] = uint8_t(v >> (8 * b));
}

}  // namespace

namespace {

double noise_at(uint64_t n) {
  // A counter-based hash: the same frame always gives the same noise.
  uint64_t x = n * 0x9E3779B97F4A7C15ull;
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  // Keeps the top 53 bits, as many as a double holds exactly, and scales them to -1 up to just
  // under 1.
  return double(x >> 11) / double(1ull << 53) * 2 - 1;
}

}  // namespace

// Sums the tones, adds noise, then clips. The rate must not be zero, since the phase is found by
// dividing by it; render() returns early in that case.
void signal_samples(const SimSignal& s, uint32_t rate, uint64_t first, uint32_t frames, std::vector<double>& out) {
  out.assign(frames, 0.0);
  // The start phase is split into whole seconds and a remainder to stay precise far into a stream;
  // over whole seconds only the fractional hertz matter. For 997.3 Hz at 44100 and first = 88641,
  // the remainder 441 gives 9.973 cycles and the 2 seconds give 0.6, so the phase is 0.573.
  for (const auto& tone : s.tones) {
    // A phasor turned by one step per frame: two sines per packet, not one per frame.
    double cycles = std::fmod(double(first % rate) * tone.frequency_hz / rate +
                                  double(first / rate) * std::fmod(tone.frequency_hz, 1.0),
                              1.0);
    double phase = 2 * std::numbers::pi * cycles, step = 2 * std::numbers::pi * tone.frequency_hz / rate;
    double re = std::cos(phase), im = std::sin(phase), cs = std::cos(step), sn = std::sin(step);
    for (uint32_t i = 0; i < frames; ++i) {
      out[i] += tone.amplitude * im;
      // The new cosine waits in r because the next line still needs the old one.
      double r = re * cs - im * sn;
      im = re * sn + im * cs;
      re = r;
    }
  }
  for (uint32_t i = 0; i < frames; ++i) {
    if (s.noise > 0) out[i] += s.noise * noise_at(first + i);
    // Clipping comes after the sum, since several tones together can exceed full scale and would
    // not fit an integer sample.
    out[i] = std::clamp(out[i], -1.0, 1.0);
  }
}

SimAudio::SimAudio() : now_([] { return Clock::now(); }) {}

// The clock is held by reference and must outlive its use here. now() calls it with mutex_ held,
// so it must not call back into this object.
void SimAudio::use_clock(VirtualClock& clock) {
  std::lock_guard lock(mutex_);
  now_ = [&clock] { return clock.now(); };
}
// Looked at only when an endpoint is requested; devices already handed out keep working.
void SimAudio::set_device_present(bool present) {
  std::lock_guard lock(mutex_);
  present_ = present;
}
// Unlike the client setters below, this leaves no entry in calls(), so a test's own setup is not
// mistaken for a command.
void SimAudio::set_volume(float level, bool muted) {
  std::lock_guard lock(mutex_);
  level_ = level;
  muted_ = muted;
}
void SimAudio::set_mix_format(WaveFormat format) {
  std::lock_guard lock(mutex_);
  format_ = format;
}
void SimAudio::set_signal(SimSignal signal) {
  std::lock_guard lock(mutex_);
  signal_ = std::move(signal);
}
// Names are not validated: a misspelt one is stored but matches no call.
void SimAudio::fail_call(const std::string& call, int times) {
  std::lock_guard lock(mutex_);
  if (times == 0) failures_.erase(call);
  else failures_[call] = times;
}
float SimAudio::volume() const {
  std::lock_guard lock(mutex_);
  return level_;
}
bool SimAudio::muted() const {
  std::lock_guard lock(mutex_);
  return muted_;
}
int SimAudio::running_streams() const {
  std::lock_guard lock(mutex_);
  return running_;
}
std::vector<std::string> SimAudio::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

// shared_from_this needs this object to be owned by a shared_ptr already; otherwise it throws.
Result<std::unique_ptr<MmDeviceEnumerator>> SimAudio::create_device_enumerator() {
  if (auto s = check("CoCreateInstance"); !s) return fail(s.error());
  return std::unique_ptr<MmDeviceEnumerator>(new SimEnumerator(shared_from_this()));
}

// Uses up one injected failure. A count of 2 fails two calls and is then erased, so the third
// succeeds; a negative count is not decremented and keeps failing.
Status SimAudio::check(const std::string& call) {
  std::lock_guard lock(mutex_);
  auto it = failures_.find(call);
  if (it == failures_.end()) return ok();
  if (it->second > 0 && --it->second == 0) failures_.erase(it);
  return fail(windows_error_text(E_FAIL, "Unspecified error"));
}
void SimAudio::log(std::string line) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(line));
}
Clock::time_point SimAudio::now() const {
  std::lock_guard lock(mutex_);
  return now_();
}
WaveFormat SimAudio::mix_format() const {
  std::lock_guard lock(mutex_);
  return format_;
}
bool SimAudio::device_present() const {
  std::lock_guard lock(mutex_);
  return present_;
}
void SimAudio::set_level_from_client(float level) {
  std::lock_guard lock(mutex_);
  level_ = level;
  calls_.push_back(fmt::format("SetMasterVolumeLevelScalar {}", level));
}
void SimAudio::set_mute_from_client(bool muted) {
  std::lock_guard lock(mutex_);
  muted_ = muted;
  calls_.push_back(fmt::format("SetMute {}", muted ? 1 : 0));
}
void SimAudio::stream_started(int delta) {
  std::lock_guard lock(mutex_);
  running_ += delta;
}
SimSignal SimAudio::signal() const {
  std::lock_guard lock(mutex_);
  return signal_;
}

void SimAudio::render(const WaveFormat& f, uint64_t first, uint32_t frames, std::vector<uint8_t>& out) {
  // One copy serves the whole packet, so a signal changed meanwhile cannot split it.
  SimSignal s = signal();
  size_t block = f.block_align ? f.block_align : size_t(f.channels) * f.bits_per_sample / 8;
  // Zeroed first, so padding bytes, and the whole packet on the early return below, stay zero.
  out.assign(block * frames, 0);
  bool is_float = f.format_tag == WAVE_FORMAT_IEEE_FLOAT ||
                  (f.format_tag == WAVE_FORMAT_EXTENSIBLE && f.sub_format == SubFormat::IeeeFloat);
  int bytes = f.bits_per_sample / 8;
  if (f.channels == 0 || bytes == 0 || f.samples_per_sec == 0) return;
  std::vector<double> samples;
  signal_samples(s, f.samples_per_sec, first, frames, samples);
  for (uint32_t i = 0; i < frames; ++i) {
    double v = samples[i];
    for (uint16_t c = 0; c < f.channels; ++c) {
      size_t at = i * block + size_t(c) * bytes;
      // A block_align smaller than the channels need would otherwise push the last frame's writes
      // past the buffer.
      if (at + bytes > out.size()) break;
      if (is_float && bytes == 4) {
        float x = float(v);
        std::memcpy(&out[at], &x, 4);
      } else if (is_float && bytes == 8) {
        std::memcpy(&out[at], &v, 8);
      } else {
        // Integer PCM, left-aligned in its container.
        double full = std::ldexp(1.0, f.bits_per_sample - 1);
        // Scaling by full - 1 keeps +1 in range: at 16 bits full is 32768, so 1 becomes 32767 and
        // -1 becomes -32767. The unsigned cast keeps the two's complement bits.
        int64_t q = std::llround(v * (full - 1));
        put_le(out, at, uint32_t(q), bytes);
      }
    }
  }
}

}  // namespace tarnel::platform::sim
