/*
 * Captures what the default output device plays and emits its band levels as JSON. spectrum_thread
 * sets up a run, calls capture_pass on it after each short sleep and tears it down when the flag
 * clears or the capture fails; within a pass, mix_packet turns packets into mono samples for the
 * run's analyser. The thread shares the active flag and its wake signal with the rest of the
 * program through MediaState, while the run stays its own.
 */
#include "media/spectrum.h"

#include <pthread.h>

#include <cmath>
#include <cstring>
#include <thread>

#include <nlohmann/json.hpp>

#include "common/float_text.h"

namespace tarnel::media {

using platform::WaveFormat;

std::optional<SampleFormat> accept_mix_format(const WaveFormat& f) {
  if (f.channels == 0) return std::nullopt;
  bool extensible = f.format_tag == platform::WAVE_FORMAT_EXTENSIBLE;
  bool is_float = f.format_tag == platform::WAVE_FORMAT_IEEE_FLOAT ||
                  (extensible && f.sub_format == platform::SubFormat::IeeeFloat);
  bool is_pcm = f.format_tag == platform::WAVE_FORMAT_PCM || (extensible && f.sub_format == platform::SubFormat::Pcm);
  std::optional<SampleKind> kind;
  // Sixteen bits are taken as integers unless the format says float. Thirty-two bits need a tag or
  // sub-format that names the kind, since floats and integers share that width.
  if (f.bits_per_sample == 16 && !is_float) kind = SampleKind::Int16;
  else if (f.bits_per_sample == 32 && is_float) kind = SampleKind::Float32;
  else if (f.bits_per_sample == 32 && is_pcm) kind = SampleKind::Int32;
  if (!kind) return std::nullopt;
  uint32_t block = f.block_align ? f.block_align : uint32_t(f.channels) * f.bits_per_sample / 8;
  // Two 32-bit channels need 2 * 32 / 8 = 8 bytes. A larger block is kept as the stride between
  // frames; a smaller one is refused, because mix_packet would read past the frame.
  if (block < uint32_t(f.channels) * f.bits_per_sample / 8) return std::nullopt;
  return SampleFormat{*kind, f.channels, block, f.samples_per_sec};
}

void mix_packet(SpectrumAnalyser& analyser, const SampleFormat& f, const platform::CapturePacket& packet) {
  bool silent = !packet.data || (packet.flags & platform::AUDCLNT_BUFFERFLAGS_SILENT);
  for (uint32_t i = 0; i < packet.frames; ++i) {
    if (silent) {
      // Silent frames still enter the ring, so older sound moves out of it at the normal pace.
      analyser.push(0.0f);
      continue;
    }
    const uint8_t* frame = packet.data + size_t(i) * f.block_align;
    float sum = 0;
    for (uint16_t c = 0; c < f.channels; ++c) {
      switch (f.kind) {
        case SampleKind::Float32: {
          float v;
          // Copied rather than cast, since the byte pointer promises no alignment for the sample
          // type.
          std::memcpy(&v, frame + c * 4, 4);
          sum += v;
          break;
        }
        case SampleKind::Int16: {
          int16_t v;
          std::memcpy(&v, frame + c * 2, 2);
          // -32768 becomes -1 and 32767 lands just below 1.
          sum += float(v) * (1.0f / 32768.0f);
          break;
        }
        case SampleKind::Int32: {
          int32_t v;
          std::memcpy(&v, frame + c * 4, 4);
          sum += float(double(v) * (1.0 / 2147483648.0));
          break;
        }
      }
    }
    float mean = sum / float(f.channels);
    // A NaN or infinity in the ring could spread through the transform to every bin until 1024
    // newer samples had pushed it out.
    analyser.push(std::isfinite(mean) ? mean : 0.0f);
  }
}

Result<std::unique_ptr<SpectrumRun>> start_capture_run(platform::AudioDevices& audio, SteadyTime now) {
  auto enumerator = audio.create_device_enumerator();
  if (!enumerator) return fail(enumerator.error());
  auto device = (*enumerator)->default_audio_endpoint(platform::DataFlow::Render, platform::Role::Console);
  if (!device) return fail(device.error());
  auto client = (*device)->activate_audio_client();
  if (!client) return fail(client.error());
  auto mix = (*client)->get_mix_format();
  if (!mix) return fail(mix.error());
  if (auto s = (*client)->initialize(platform::AUDCLNT_SHAREMODE_SHARED, platform::AUDCLNT_STREAMFLAGS_LOOPBACK,
                                     kCaptureBufferDuration, 0, *mix);
      !s)
    return fail(s.error());
  auto format = accept_mix_format(*mix);
  if (!format) return fail("unsupported mix format");
  // The capture client can be had only from an initialised client. Starting comes last, so no step
  // that fails needs to stop the stream.
  auto capture = (*client)->get_capture_client();
  if (!capture) return fail(capture.error());
  if (auto s = (*client)->start(); !s) return fail(s.error());
  // Both times begin at `now`: the first analysis comes one interval later, and a run without
  // packets yet is not stale at once.
  auto run = std::make_unique<SpectrumRun>(SpectrumRun{std::move(*client), std::move(*capture), *format,
                                                       SpectrumAnalyser(format->sample_rate), now, now, false});
  return run;
}

CapturePass capture_pass(SpectrumRun& run, SteadyTime now, bool active) {
  bool drained = false;
  for (;;) {
    auto size = run.capture->get_next_packet_size();
    if (!size) {
      run.failed = true;
      break;
    }
    if (*size == 0) break;
    auto packet = run.capture->get_buffer();
    if (!packet) {
      run.failed = true;
      break;
    }
    // The samples are read before release_buffer, which gives the packet's memory back to the
    // device.
    mix_packet(run.analyser, run.format, *packet);
    (void)run.capture->release_buffer(packet->frames);
    drained = true;
  }
  if (drained) run.last_data = now;

  CapturePass pass;
  // Counted from the last analysis, not from a fixed schedule: with passes exactly 8 ms apart, the
  // one at 32 ms is too early and the one at 40 ms analyses.
  if (now - run.last_analysis >= kAnalysisInterval) {
    run.last_analysis = now;
    // Loopback may deliver no packets while nothing plays, and the ring would still hold the last
    // sound. After 150 ms without data, zeros go out instead.
    pass.levels = now - run.last_data <= kStaleData ? run.analyser.analyse() : SpectrumLevels{};
  }
  pass.end = !active || run.failed;
  return pass;
}

void end_capture_run(std::unique_ptr<SpectrumRun> run) {
  if (run) (void)run->client->stop();
}

std::string spectrum_payload(const SpectrumLevels& levels) {
  nlohmann::json a = nlohmann::json::array();
  for (float v : levels) a.push_back(shortest_f32(v));
  return a.dump();
}

void spectrum_thread(shell::App& app, std::shared_ptr<platform::Platform> p, std::shared_ptr<MediaState> state) {
  using Clock = std::chrono::steady_clock;
  if (p->audio) p->audio->co_initialize_multithreaded();
  for (;;) {
    // Off: asleep until spectrum_set_active says otherwise.
    uint64_t seen = state->SPECTRUM_WAKE.generation();
    // The generation was taken before this check, so a switch-on that falls between the check and
    // the wait counts as newer and is not slept through.
    if (!state->SPECTRUM_ACTIVE.load() || !p->audio) {
      state->SPECTRUM_WAKE.wait(seen);
      continue;
    }
    auto run = start_capture_run(*p->audio, Clock::now());
    if (!run) {
      std::this_thread::sleep_for(kSetupRetry);
      continue;
    }
    // The flag may have been cleared during setup; the run then ends without a pass.
    if (!state->SPECTRUM_ACTIVE.load()) {
      end_capture_run(std::move(*run));
      continue;
    }
    for (;;) {
      std::this_thread::sleep_for(kCapturePass);
      auto pass = capture_pass(**run, Clock::now(), state->SPECTRUM_ACTIVE.load());
      if (pass.levels) (void)app.emit("audio-spectrum", spectrum_payload(*pass.levels));
      if (pass.end) break;
    }
    // Read before the move below empties the run.
    bool failed = (*run)->failed;
    end_capture_run(std::move(*run));
    // A failed run pauses before the next setup, which asks for the default device afresh. A run
    // ended by the flag goes straight back to waiting.
    if (failed) std::this_thread::sleep_for(kCaptureRetry);
  }
}

void start_spectrum_thread(shell::App& app) {
  auto p = app.state().get<platform::Platform>();
  if (!p) return;
  auto state = app.state().at<MediaState>();
  shell::App* a = &app;
  // The thread keeps its own p and state but only a plain pointer to the app, which must outlive
  // it.
  std::thread t([a, p, state] { spectrum_thread(*a, p, state); });
  // Linux allows thread names of 15 characters, and this one uses them all. It is set before
  // detach, after which t no longer has the handle.
  pthread_setname_np(t.native_handle(), "tarnel-spectrum");
  t.detach();
}

}  // namespace tarnel::media
