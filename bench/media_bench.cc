// The cost of one spectrum analysis step (a 10 ms capture packet mixed to
// mono, then the five levels of the last 1024 samples), beside a ruler
// measured in the same run: the same packet only copied. And a whole 8 ms
// capture pass on the simulated device.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include <cstdlib>
#include <thread>

#include "common/album_art.h"
#include "media/media_loop.h"
#include "media/spectrum.h"
#include "platform/linux/media/mpris_sessions.h"
#include "platform/linux/media/pulse_sound.h"
#include "platform/sim/sim_world.h"

namespace tarnel::media {
namespace {

// 480 stereo float frames (10 ms at 48 kHz) of a 1 kHz tone and some noise.
struct Packet {
  std::vector<float> samples;
  SampleFormat format{SampleKind::Float32, 2, 8, 48000};
  Packet() : samples(480 * 2) {
    uint32_t x = 1;
    for (size_t i = 0; i < 480; ++i) {
      x = x * 1664525u + 1013904223u;
      float v = 0.5f * float(std::sin(2 * std::numbers::pi * 1000 * double(i) / 48000)) + float(x >> 8) / float(1 << 24) * 0.05f;
      samples[2 * i] = samples[2 * i + 1] = v;
    }
  }
  platform::CapturePacket view() const {
    return {reinterpret_cast<const uint8_t*>(samples.data()), 480, 0};
  }
};

void BM_AnalysisStep(benchmark::State& s) {
  Packet p;
  SpectrumAnalyser a(48000);
  for (int i = 0; i < 4; ++i) mix_packet(a, p.format, p.view());
  for (auto _ : s) {
    mix_packet(a, p.format, p.view());
    benchmark::DoNotOptimize(a.analyse());
  }
}
BENCHMARK(BM_AnalysisStep);

void BM_Ruler_CopyPacket(benchmark::State& s) {
  Packet p;
  std::vector<float> out(p.samples.size());
  for (auto _ : s) {
    std::memcpy(out.data(), p.samples.data(), out.size() * sizeof(float));
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Ruler_CopyPacket);

}  // namespace
}  // namespace tarnel::media

namespace tarnel::media {
namespace {

// A whole 8 ms pass on the simulated device, its packet rendering included.
void BM_CapturePassOnSim(benchmark::State& s) {
  auto sim = std::make_shared<platform::sim::SimWorld>();
  sim->audio().use_clock(sim->clock());
  platform::sim::SimSignal signal;
  signal.tones = {{100, 0.3}, {1000, 0.3}};
  signal.noise = 0.05;
  sim->audio().set_signal(signal);
  auto p = sim->platform();
  auto run = start_capture_run(*p.audio, sim->clock().now());
  for (auto _ : s) {
    sim->clock().advance(kCapturePass);
    benchmark::DoNotOptimize(capture_pass(**run, sim->clock().now(), true));
  }
}
BENCHMARK(BM_CapturePassOnSim);

}  // namespace
}  // namespace tarnel::media

// One media-loop round, the simulated session manager beside the desktop's
// players over MPRIS. The real ones run only under scripts/bench-media-real.sh,
// which starts a private bus, a sound server and a playing mpv
// (TARNEL_BENCH_REAL=1); their rounds read what the player's signals left.
namespace tarnel::media {
namespace {

void round_loop(benchmark::State& s, platform::Platform& p) {
  MediaState state;
  AlbumArtCache cache;
  MediaLoopState loop;
  for (auto _ : s) benchmark::DoNotOptimize(media_round(MediaRoundInputs{p, state, cache, filetime_now()}, loop));
}

void BM_MediaRoundOnSim(benchmark::State& s) {
  auto sim = std::make_shared<platform::sim::SimWorld>();
  platform::sim::SimSession session;
  session.app_id = "Spotify.exe";
  session.title = "Lagu";
  session.artist = "Penyanyi";
  session.album = "Album";
  session.status = platform::PlaybackStatus::Playing;
  session.duration_secs = 600;
  session.thumbnail = std::vector<uint8_t>(70, 7);
  sim->media().add_session(session);
  auto p = sim->platform();
  round_loop(s, p);
}
BENCHMARK(BM_MediaRoundOnSim);

bool real() {
  const char* v = std::getenv("TARNEL_BENCH_REAL");
  return v && std::string(v) == "1";
}

void BM_MediaRoundOnMpris(benchmark::State& s) {
  auto bus = platform::linux_desktop::Bus::open(G_BUS_TYPE_SESSION);
  if (!bus) return s.SkipWithError(bus.error().c_str());
  auto sessions = platform::linux_desktop::MprisSessions::open(*bus);
  if (!sessions) return s.SkipWithError(sessions.error().c_str());
  // Until the player's first answers arrive there is nothing to read.
  for (int i = 0; i < 500 && (*sessions)->player_count() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The world's facilities keep the world alive through it: held here.
  auto world = std::make_shared<platform::sim::SimWorld>();
  platform::Platform p = world->platform();
  p.media = *sessions;
  MediaState state;
  AlbumArtCache cache;
  MediaLoopState loop;
  for (int i = 0; i < 500; ++i) {
    auto r = media_round(MediaRoundInputs{p, state, cache, filetime_now()}, loop);
    if (r.status["is_playing"] == true) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (auto _ : s) benchmark::DoNotOptimize(media_round(MediaRoundInputs{p, state, cache, filetime_now()}, loop));
}

// A whole 8 ms pass on the sound server's monitor: the wait between passes
// is not counted.
void BM_CapturePassOnPulse(benchmark::State& s) {
  platform::linux_desktop::PulseAudioDevices audio;
  auto run = start_capture_run(audio, std::chrono::steady_clock::now());
  if (!run) return s.SkipWithError(run.error().c_str());
  for (auto _ : s) {
    s.PauseTiming();
    std::this_thread::sleep_for(kCapturePass);
    s.ResumeTiming();
    benchmark::DoNotOptimize(capture_pass(**run, std::chrono::steady_clock::now(), true));
  }
  end_capture_run(std::move(*run));
}

const bool registered = [] {
  if (!real()) return false;
  benchmark::RegisterBenchmark("BM_MediaRoundOnMpris", BM_MediaRoundOnMpris);
  benchmark::RegisterBenchmark("BM_CapturePassOnPulse", BM_CapturePassOnPulse)->Iterations(2000);
  return true;
}();

}  // namespace
}  // namespace tarnel::media
