// The cost of one spectrum analysis step (a 10 ms capture packet mixed to
// mono, then the five levels of the last 1024 samples), beside a ruler
// measured in the same run: the same packet only copied. And a whole 8 ms
// capture pass on the simulated device.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "media/spectrum.h"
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
