/*
 * Turns requests for volume, mute and output capture into libpulse calls that look synchronous. A
 * caller takes the connection's lock, starts an asynchronous operation with a small result struct
 * on its own stack, and runs the loop until the callback has filled the struct in. Control passes
 * from PulseAudioDevices to an enumerator, then to a device bound to one sink name, then to a
 * volume or capture object, and they share one PulseLink. Capture needs initialize() before
 * start() or get_capture_client(), and a fragment must be released before the next one can be
 * peeked.
 */
#include "platform/linux/media/pulse_sound.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>

namespace tarnel::platform::linux_desktop {

using Clock = std::chrono::steady_clock;

// One connection and its loop, shared by everything handed out while it
// lives: every entry point holds it (hold()) while it runs the loop or
// touches the context, so the volume workers and the spectrum's thread
// take turns on it.
class PulseLink {
 public:
  static Result<std::shared_ptr<PulseLink>> connect() {
    // The constructor is private, so make_shared cannot reach it. The failing returns below drop
    // this only owner, and the destructor copes with a missing loop or context. No lock is needed
    // while no other thread can have the object.
    auto link = std::shared_ptr<PulseLink>(new PulseLink());
    if (!link->loop_ || !link->context_) return fail(std::string("PulseAudio: out of memory"));
    if (pa_context_connect(link->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return fail(link->error());
    // The condition also holds for a failed or closed context, so run_until() can succeed without
    // a usable connection; the state check after it tells the two apart.
    auto ready = link->run_until([&] {
      auto s = pa_context_get_state(link->context_);
      return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
    });
    if (!ready) return fail(ready.error());
    if (pa_context_get_state(link->context_) != PA_CONTEXT_READY) return fail(link->error());
    return link;
  }
  // The context goes first because it was built on the loop's API and must not outlive the loop.
  ~PulseLink() {
    if (context_) {
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    if (loop_) pa_mainloop_free(loop_);
  }
  PulseLink(const PulseLink&) = delete;
  PulseLink& operator=(const PulseLink&) = delete;

  // Recursive because methods that hold it call others that take it again: initialize() calls
  // get_mix_format(), and get_buffer() calls get_next_packet_size(). Keep the result in a named
  // variable, since a discarded lock is released at once.
  std::unique_lock<std::recursive_mutex> hold() { return std::unique_lock(mutex_); }
  // Whether the server is still there; what it said meanwhile (a closed
  // socket included) is read first.
  bool alive() {
    auto lock = hold();
    pump();
    return pa_context_get_state(context_) == PA_CONTEXT_READY;
  }

  pa_context* context() const { return context_; }
  pa_mainloop* loop() const { return loop_; }
  // The text of the context's last error, so it has to be read before another call on the same
  // context replaces it.
  std::string error() const { return std::string("PulseAudio: ") + pa_strerror(pa_context_errno(context_)); }

  // Runs the loop until `done` holds, the connection fails or the limit passes.
  Status run_until(const std::function<bool()>& done) {
    // The deadline is fixed once, so unrelated traffic that wakes the loop does not stretch the
    // wait: after 1500 ms of it, 500 ms remain.
    auto deadline = Clock::now() + std::chrono::milliseconds(kPulseLimitMs);
    // The condition is tested before the connection's state, so an answer that arrived just ahead
    // of a disconnect still counts.
    while (!done()) {
      if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) return fail(error());
      auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
      if (left <= 0) return fail(std::string("PulseAudio: no answer within 2000 ms"));
      // The timeout is in microseconds, at most 2,000,000 here, which fits an int. The poll
      // returns at that point or at an earlier event, and the dispatch runs the callbacks that can
      // make `done` true.
      if (pa_mainloop_prepare(loop_, int(left)) < 0 || pa_mainloop_poll(loop_) < 0 || pa_mainloop_dispatch(loop_) < 0)
        return fail(std::string("PulseAudio: the loop failed"));
    }
    return ok();
  }
  // Dispatches what has arrived, without waiting.
  void pump() {
    // The iteration returns how many sources it dispatched, 0 when idle and a negative number on
    // failure. The cap of 64 rounds keeps a steady flow of audio from holding the caller here.
    for (int i = 0; i < 64 && pa_mainloop_iterate(loop_, 0, nullptr) > 0; ++i) {
    }
  }
  // Waits for an operation started by `start`, which is handed the flag its
  // callback sets.
  Status wait(pa_operation* op, const bool& done) {
    // No operation means the request was not even started, so no callback will come.
    if (!op) return fail(error());
    // The operation's own state is watched too, because one cancelled by a lost connection ends
    // without calling back.
    auto s = run_until([&] { return done || pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
    // The callback's data points into the caller's stack frame. Without the cancel, an answer
    // arriving after a timeout would write to a frame that is gone.
    if (!s) pa_operation_cancel(op);
    pa_operation_unref(op);
    if (!s) return s;
    if (!done) return fail(error());
    return ok();
  }

 private:
  PulseLink() : loop_(pa_mainloop_new()) {
    // Leaves context_ null as well, which connect() reports.
    if (!loop_) return;
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "tarnel");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "tarnel");
    context_ = pa_context_new_with_proplist(pa_mainloop_get_api(loop_), "tarnel", props);
    pa_proplist_free(props);
  }

  std::recursive_mutex mutex_;
  pa_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
};

namespace {

struct ServerFacts {
  std::string name, version, default_sink;
};

// The caller holds the link. `ask` can live on this stack frame because wait() returns only after
// the answer is in or the operation is over.
Result<ServerFacts> server_facts(PulseLink& link) {
  struct Ask {
    ServerFacts facts;
    bool done = false;
  } ask;
  auto* op = pa_context_get_server_info(
      link.context(),
      [](pa_context*, const pa_server_info* info, void* data) {
        auto* a = static_cast<Ask*>(data);
        if (info) {
          // The info and its strings last only as long as the callback, hence the copies. A null
          // name becomes empty text, and the enumerator reports an empty default_sink as no
          // device.
          a->facts.name = info->server_name ? info->server_name : "";
          a->facts.version = info->server_version ? info->server_version : "";
          a->facts.default_sink = info->default_sink_name ? info->default_sink_name : "";
        }
        a->done = true;
      },
      &ask);
  if (auto s = link.wait(op, ask.done); !s) return fail(s.error());
  return ask.facts;
}

struct SinkFacts {
  pa_cvolume volume{};
  bool muted = false;
  pa_sample_spec spec{};
  std::string monitor;
};

// The caller holds the link. The callback comes once with the sink and eol 0, then once more with
// a nonzero eol, which is negative on an error. Only that closing call sets `done`; if no sink
// came before it, `found` is still false and the name is reported as no device.
Result<SinkFacts> sink_facts(PulseLink& link, const std::string& sink) {
  struct Ask {
    SinkFacts facts;
    bool found = false, done = false;
  } ask;
  auto* op = pa_context_get_sink_info_by_name(
      link.context(), sink.c_str(),
      [](pa_context*, const pa_sink_info* info, int eol, void* data) {
        auto* a = static_cast<Ask*>(data);
        if (eol != 0) {
          a->done = true;
          return;
        }
        if (!info) return;
        a->found = true;
        a->facts.volume = info->volume;
        a->facts.muted = info->mute != 0;
        a->facts.spec = info->sample_spec;
        a->facts.monitor = info->monitor_source_name ? info->monitor_source_name : "";
      },
      &ask);
  if (auto s = link.wait(op, ask.done); !s) return fail(s.error());
  if (!ask.found) return fail("PulseAudio: no playback device " + sink);
  return ask.facts;
}

// A change, started by `start` with the callback and its data: success, or
// the server's refusal.
Status run_change(PulseLink& link, const std::function<pa_operation*(pa_context_success_cb_t, void*)>& start) {
  struct Ask {
    bool done = false, success = false;
  } ask;
  // `start` is called right here and not kept, so callers may capture their locals by reference.
  auto* op = start(
      [](pa_context*, int success, void* data) {
        auto* a = static_cast<Ask*>(data);
        a->success = success != 0;
        a->done = true;
      },
      &ask);
  // Two failures are kept apart: wait() fails when no answer came, while an answer with success 0
  // is a refusal whose reason the context holds.
  if (auto s = link.wait(op, ask.done); !s) return s;
  if (!ask.success) return fail(link.error());
  return ok();
}

// Keeps no level or mute of its own: the getters ask the server each time, so a change made by
// another program shows at the next read.
class PulseEndpointVolume : public AudioEndpointVolume {
 public:
  PulseEndpointVolume(std::shared_ptr<PulseLink> link, std::string sink) : link_(std::move(link)), sink_(std::move(sink)) {}

  // The server's own scale, as its volume controls show it: 100 % is 1.0.
  // Above 100 % (a boost) reads as 1.0.
  Result<float> get_master_volume_level_scalar() override {
    auto lock = link_->hold();
    auto facts = sink_facts(*link_, sink_);
    if (!facts) return fail(facts.error());
    // The loudest channel stands for the device: 42598 / 65536 reads as 0.65, and channels at 80 %
    // and 40 % read as 0.8.
    return std::min(1.0f, float(pa_cvolume_max(&facts->volume)) / float(PA_VOLUME_NORM));
  }
  // Keeps the balance between channels: the loudest becomes the level.
  Status set_master_volume_level_scalar(float level) override {
    // One hold covers both the read and the write, so two volume callers on this connection cannot
    // interleave. Another program can still change the sink in between.
    auto lock = link_->hold();
    auto facts = sink_facts(*link_, sink_);
    if (!facts) return fail(facts.error());
    // NaN would pass through the clamp and leave lround without a defined result, so it becomes 0,
    // as does either infinity. A level of 0.37 gives lround(24248.32) = 24248.
    double clamped = std::isfinite(level) ? std::clamp(double(level), 0.0, 1.0) : 0.0;
    auto target = pa_volume_t(std::lround(clamped * PA_VOLUME_NORM));
    pa_cvolume cv = facts->volume;
    // Scaling needs a valid volume with some channel above zero. An unusable one is rebuilt from
    // the channel count, and an all-zero one has no balance left to keep, so both get the target
    // on each channel. Otherwise 80 % and 40 % scaled to 50 % become 50 % and 25 %.
    if (!pa_cvolume_valid(&cv)) pa_cvolume_set(&cv, std::max<uint8_t>(1, facts->spec.channels), target);
    else if (pa_cvolume_max(&cv) == PA_VOLUME_MUTED) pa_cvolume_set(&cv, cv.channels, target);
    else pa_cvolume_scale(&cv, target);
    return run_change(*link_, [&](pa_context_success_cb_t cb, void* data) {
      return pa_context_set_sink_volume_by_name(link_->context(), sink_.c_str(), &cv, cb, data);
    });
  }
  Result<bool> get_mute() override {
    auto lock = link_->hold();
    auto facts = sink_facts(*link_, sink_);
    if (!facts) return fail(facts.error());
    return facts->muted;
  }
  Status set_mute(bool mute) override {
    auto lock = link_->hold();
    return run_change(*link_, [&](pa_context_success_cb_t cb, void* data) {
      return pa_context_set_sink_mute_by_name(link_->context(), sink_.c_str(), mute ? 1 : 0, cb, data);
    });
  }

 private:
  std::shared_ptr<PulseLink> link_;
  std::string sink_;
};

// The record stream on the device's monitor and the fragment in hand.
struct MonitorStream {
  // Keeps the connection alive as long as the stream. The audio client and its capture clients
  // share this struct, so the stream ends with the last of them.
  std::shared_ptr<PulseLink> link;
  pa_stream* stream = nullptr;
  // Size of one sample across all channels, 8 for stereo floats. Fragment sizes are divided by it,
  // so it must be set before a packet is asked for.
  uint32_t frame_bytes = 0;
  const void* held = nullptr;  // peeked and not yet dropped
  size_t held_bytes = 0;
  bool holding = false;

  ~MonitorStream() {
    if (!stream) return;
    // A local, so it unlocks before the `link` member is released, which may destroy the mutex.
    auto lock = link->hold();
    if (holding) pa_stream_drop(stream);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    // The kept connection outlives the stream: its end is sent now, not at
    // the next use.
    link->pump();
  }
  bool failed() const {
    auto s = pa_stream_get_state(stream);
    return !PA_STREAM_IS_GOOD(s);
  }
  // Waits for the server's acknowledgement, so a success means the stream has really been paused
  // or resumed.
  Status cork(bool on) {
    auto lock = link->hold();
    struct Ask {
      bool done = false, success = false;
    } ask;
    auto* op = pa_stream_cork(
        stream, on ? 1 : 0,
        [](pa_stream*, int success, void* data) {
          auto* a = static_cast<Ask*>(data);
          a->success = success != 0;
          a->done = true;
        },
        &ask);
    if (auto s = link->wait(op, ask.done); !s) return s;
    if (!ask.success) return fail(link->error());
    return ok();
  }
};

class PulseCaptureClient : public AudioCaptureClient {
 public:
  explicit PulseCaptureClient(std::shared_ptr<MonitorStream> m) : m_(std::move(m)) {}

  Result<uint32_t> get_next_packet_size() override {
    auto lock = m_->link->hold();
    // Asking again before the release reports the same fragment and peeks nothing new.
    if (m_->holding) return uint32_t(m_->held_bytes / m_->frame_bytes);
    // No thread runs the loop between calls, so audio waiting on the socket reaches the stream's
    // queue only when a caller pumps.
    m_->link->pump();
    if (m_->failed() || !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_->link->context())))
      return fail(m_->link->error());
    const void* data = nullptr;
    size_t bytes = 0;
    // Peeking leaves the fragment at the head of the queue, and its memory stays valid until
    // pa_stream_drop().
    if (pa_stream_peek(m_->stream, &data, &bytes) < 0) return fail(m_->link->error());
    if (bytes == 0) return 0u;  // nothing yet (nothing to drop either)
    m_->held = data;
    m_->held_bytes = bytes;
    m_->holding = true;
    // A fragment shorter than a frame still has to be dropped: it counts as one.
    return std::max<uint32_t>(1, uint32_t(bytes / m_->frame_bytes));
  }
  Result<CapturePacket> get_buffer() override {
    auto lock = m_->link->hold();
    if (!m_->holding) {
      auto n = get_next_packet_size();
      if (!n) return fail(n.error());
      if (*n == 0) return CapturePacket{};
    }
    // The packet points into libpulse's memory, so the caller must be done with the data before
    // release_buffer(). 3840 bytes of stereo floats make 480 frames.
    CapturePacket packet;
    packet.frames = uint32_t(m_->held_bytes / m_->frame_bytes);
    // A hole in the stream (no data) is silence.
    packet.data = static_cast<const uint8_t*>(m_->held);
    if (!packet.data) packet.flags = AUDCLNT_BUFFERFLAGS_SILENT;
    return packet;
  }
  // The frame count is ignored: the whole fragment goes. The state is cleared before the drop, so
  // a drop that fails is not tried again by ~MonitorStream().
  Status release_buffer(uint32_t) override {
    auto lock = m_->link->hold();
    if (!m_->holding) return ok();
    m_->holding = false;
    m_->held = nullptr;
    m_->held_bytes = 0;
    if (pa_stream_drop(m_->stream) < 0) return fail(m_->link->error());
    return ok();
  }

 private:
  std::shared_ptr<MonitorStream> m_;
};

class PulseAudioClient : public AudioClient {
 public:
  PulseAudioClient(std::shared_ptr<PulseLink> link, std::string sink) : link_(std::move(link)), sink_(std::move(sink)) {}

  // The device's rate and channels, as 32-bit floats: the server converts.
  Result<WaveFormat> get_mix_format() override {
    auto lock = link_->hold();
    auto facts = sink_facts(*link_, sink_);
    if (!facts) return fail(facts.error());
    if (!pa_sample_spec_valid(&facts->spec)) return fail("PulseAudio: the device has no valid format");
    WaveFormat f;
    f.format_tag = WAVE_FORMAT_IEEE_FLOAT;
    f.channels = facts->spec.channels;
    f.samples_per_sec = facts->spec.rate;
    f.bits_per_sample = 32;
    f.block_align = uint16_t(4 * f.channels);
    // Remembered for initialize(), which asks for the format itself when this has not run yet.
    monitor_ = facts->monitor;
    return f;
  }
  Status initialize(uint32_t, uint32_t stream_flags, int64_t buffer_duration, int64_t,
                    const WaveFormat& format) override {
    auto lock = link_->hold();
    if (!(stream_flags & AUDCLNT_STREAMFLAGS_LOOPBACK)) return fail("PulseAudio: only the output's monitor is captured");
    if (format.format_tag != WAVE_FORMAT_IEEE_FLOAT || format.bits_per_sample != 32)
      return fail("PulseAudio: the capture is served as 32-bit floats");
    if (monitor_.empty()) {
      if (auto f = get_mix_format(); !f) return fail(f.error());
    }
    if (monitor_.empty()) return fail("PulseAudio: the device has no monitor");
    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, format.samples_per_sec, uint8_t(format.channels)};
    if (!pa_sample_spec_valid(&spec)) return fail("PulseAudio: the format is not valid");
    // Held locally until the stream is ready. A failing return below destroys it and so
    // disconnects the stream, and start() cannot meet one that is half open.
    auto m = std::make_shared<MonitorStream>();
    m->link = link_;
    m->frame_bytes = uint32_t(pa_frame_size(&spec));
    m->stream = pa_stream_new(link_->context(), "tarnel spectrum", &spec, nullptr);
    if (!m->stream) return fail(link_->error());
    // Fragments of about 10 ms keep the bars on time; the buffer holds what
    // the caller asked for (100 ns units).
    pa_buffer_attr attr{};
    // Units of 100 ns divided by 10 give microseconds, with a floor of 10 ms. At 48000 Hz stereo,
    // 2,000,000 units are 200 ms or 76,800 bytes, and a 10 ms fragment is 3840 bytes.
    attr.maxlength = uint32_t(pa_usec_to_bytes(pa_usec_t(std::max<int64_t>(buffer_duration, 100'000) / 10), &spec));
    attr.fragsize = uint32_t(pa_usec_to_bytes(10'000, &spec));
    // These three matter to playback only; -1 leaves them to the server.
    attr.tlength = attr.prebuf = attr.minreq = uint32_t(-1);
    // Starting corked keeps audio from piling up before start(). The latency flag asks the server
    // to fit the source's latency to the fragment size.
    auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
    if (pa_stream_connect_record(m->stream, monitor_.c_str(), &attr, flags) < 0) return fail(link_->error());
    auto ready = link_->run_until([&] {
      auto s = pa_stream_get_state(m->stream);
      return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
    });
    if (!ready) return ready;
    if (pa_stream_get_state(m->stream) != PA_STREAM_READY) return fail(link_->error());
    stream_ = std::move(m);
    return ok();
  }
  Result<std::unique_ptr<AudioCaptureClient>> get_capture_client() override {
    if (!stream_) return fail("PulseAudio: the capture is not initialised");
    return std::unique_ptr<AudioCaptureClient>(std::make_unique<PulseCaptureClient>(stream_));
  }
  Status start() override {
    if (!stream_) return fail("PulseAudio: the capture is not initialised");
    return stream_->cork(false);
  }
  // Stopping a capture that was not initialised succeeds, while starting one is an error.
  Status stop() override {
    if (!stream_) return ok();
    return stream_->cork(true);
  }

 private:
  std::shared_ptr<PulseLink> link_;
  std::string sink_;
  std::string monitor_;
  std::shared_ptr<MonitorStream> stream_;
};

// Bound to the sink name found when it was made. If the default output changes later, this object
// stays with the old sink; ask the enumerator again to follow.
class PulseDevice : public MmDevice {
 public:
  PulseDevice(std::shared_ptr<PulseLink> link, std::string sink) : link_(std::move(link)), sink_(std::move(sink)) {}
  Result<std::unique_ptr<AudioEndpointVolume>> activate_endpoint_volume() override {
    return std::unique_ptr<AudioEndpointVolume>(std::make_unique<PulseEndpointVolume>(link_, sink_));
  }
  Result<std::unique_ptr<AudioClient>> activate_audio_client() override {
    return std::unique_ptr<AudioClient>(std::make_unique<PulseAudioClient>(link_, sink_));
  }

 private:
  std::shared_ptr<PulseLink> link_;
  std::string sink_;
};

class PulseEnumerator : public MmDeviceEnumerator {
 public:
  explicit PulseEnumerator(std::shared_ptr<PulseLink> link) : link_(std::move(link)) {}
  Result<std::unique_ptr<MmDevice>> default_audio_endpoint(DataFlow flow, Role) override {
    if (flow != DataFlow::Render) return fail("PulseAudio: only the playback device is offered");
    auto lock = link_->hold();
    auto facts = server_facts(*link_);
    if (!facts) return fail(facts.error());
    if (facts->default_sink.empty()) return fail("PulseAudio: no default playback device");
    return std::unique_ptr<MmDevice>(std::make_unique<PulseDevice>(link_, facts->default_sink));
  }

 private:
  std::shared_ptr<PulseLink> link_;
};

}  // namespace

Result<std::shared_ptr<PulseLink>> PulseAudioDevices::link() {
  // Held through the check and the connect, so callers arriving together end up with one
  // connection. alive() takes the link's own lock under this one, so a thread that has hold() must
  // not call link(), or two threads could block each other.
  std::lock_guard lock(mutex_);
  if (link_ && link_->alive()) return link_;
  link_.reset();  // a server that went away: what still holds it keeps it until done
  auto fresh = PulseLink::connect();
  if (!fresh) return fail(fresh.error());
  link_ = *fresh;
  return link_;
}

Result<std::unique_ptr<MmDeviceEnumerator>> PulseAudioDevices::create_device_enumerator() {
  auto link = this->link();
  if (!link) return fail(link.error());
  return std::unique_ptr<MmDeviceEnumerator>(std::make_unique<PulseEnumerator>(std::move(*link)));
}

Result<std::string> probe_pulse(PulseAudioDevices& devices) {
  auto link = devices.link();
  if (!link) return fail(link.error());
  // Declared after `link`, so it unlocks before that reference to the connection is dropped.
  auto hold = (*link)->hold();
  auto facts = server_facts(**link);
  if (!facts) return fail(facts.error());
  std::string text = "pulse: " + facts->name + " " + facts->version;
  text += facts->default_sink.empty() ? ", no output" : ", output " + facts->default_sink;
  return text;
}

}  // namespace tarnel::platform::linux_desktop
