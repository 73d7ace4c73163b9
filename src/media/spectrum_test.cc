/*
 * Checks the spectrum code in layers: the transform and band table first, then the analyser on
 * pushed sine samples, then whole capture runs against a simulated audio device. The capture tests
 * share a bench that sets the device's format and signal, opens a run, and steps virtual time one
 * pass at a time while collecting the levels sent. Because that clock moves only when a test
 * advances it, the number of passes fixes when analyses happen. Loudness is checked as decibel
 * bounds on the analyser's reference.
 */
#include "media/spectrum.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <random>

#include <gtest/gtest.h>

#include "media/test_media.h"

namespace tarnel::media {
namespace {

using platform::SubFormat;
using platform::WaveFormat;
using platform::sim::SimSignal;
using platform::sim::SimTone;
using testing::MediaBench;

WaveFormat format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, SubFormat sub = SubFormat::None) {
  WaveFormat f;
  f.format_tag = tag;
  f.channels = channels;
  f.samples_per_sec = rate;
  f.bits_per_sample = bits;
  // Bytes per frame: 6 channels of 16 bits give 12. Zero channels give 0, which the refusal cases
  // use.
  f.block_align = uint16_t(channels * bits / 8);
  f.sub_format = sub;
  return f;
}
WaveFormat float32(uint16_t channels = 2, uint32_t rate = 48000) {
  return format(platform::WAVE_FORMAT_EXTENSIBLE, channels, rate, 32, SubFormat::IeeeFloat);
}

// On a tie the lowest band wins, so all-zero levels give 0.
size_t loudest_band(const SpectrumLevels& l) { return size_t(std::max_element(l.begin(), l.end()) - l.begin()); }

TEST(Fft, MatchesANaiveDft) {
  // The fixed seed gives the same input on each run.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> dist(-1, 1);
  std::vector<double> re(kFftSize), im(kFftSize);
  for (auto& x : re) x = dist(rng);
  for (auto& x : im) x = dist(rng);
  std::vector<std::complex<double>> expect(kFftSize);
  // The expected values must be computed first, because the transform overwrites re and im with
  // its result. Reducing k * n modulo the size keeps the angle within one turn without changing
  // the factor, which limits rounding error.
  for (size_t k = 0; k < kFftSize; ++k)
    for (size_t n = 0; n < kFftSize; ++n)
      expect[k] += std::complex<double>(re[n], im[n]) * std::polar(1.0, -2 * std::numbers::pi * double(k * n % kFftSize) / kFftSize);
  Fft().transform(re, im);
  double worst = 0;
  for (size_t k = 0; k < kFftSize; ++k) worst = std::max(worst, std::abs(expect[k] - std::complex<double>(re[k], im[k])));
  EXPECT_LT(worst, 1e-9);
}

TEST(BandBins, FollowTheRateWithAn8kHzFloor) {
  using R = BinRange;
  // A bin is 48000 / 1024 = 46.875 Hz wide, so 1 kHz falls at bin 21.3, inside the third band's 10
  // to 32. The lower bands overlap slightly, and no range starts at bin 0, the constant part of
  // the signal.
  EXPECT_EQ(band_bins(48000), (std::array<R, 5>{R{1, 4}, R{3, 11}, R{10, 32}, R{32, 96}, R{96, 256}}));
  // 7.8125 Hz bins: the top band starts past half the spectrum, and reads
  // its mirror bin inside the full 1024-point array.
  auto low = std::array<R, 5>{R{5, 20}, R{19, 64}, R{64, 192}, R{192, 511}, R{576, 576}};
  EXPECT_EQ(band_bins(8000), low);
  EXPECT_EQ(band_bins(4000), low);
  // Bins are now 187.5 Hz wide, so the lowest band shrinks to bin 1 alone.
  EXPECT_EQ(band_bins(192000), (std::array<R, 5>{R{1, 1}, R{1, 3}, R{2, 8}, R{8, 24}, R{24, 64}}));
}

// Pushes one whole transform length, so the next analysis sees this tone and nothing from an
// earlier feed.
void feed_sine(SpectrumAnalyser& a, double hz, double amplitude, uint32_t rate = 48000) {
  for (size_t n = 0; n < kFftSize; ++n) a.push(float(amplitude * std::sin(2 * std::numbers::pi * hz * double(n) / rate)));
}

TEST(SpectrumAnalyser, AFullScale1kHzSineFillsItsBand) {
  SpectrumAnalyser a(48000);
  feed_sine(a, 1000, 1.0);
  auto l = a.analyse();
  EXPECT_FLOAT_EQ(l[2], 1.0f);
  EXPECT_LT(l[1], 0.5f);
  EXPECT_LT(l[3], 0.5f);
  // 0 dBFS plus the band's 6 dB tilt, less the window's loss between bins.
  EXPECT_LE(a.reference_db(), 6.0);
  // 1 kHz lies a third of a bin off centre; the bound allows for the worst case, half a bin.
  EXPECT_GE(a.reference_db(), 6.0 - 1.45);
}

TEST(SpectrumAnalyser, ReferenceFallsSlowlyButNotBelowItsFloor) {
  SpectrumAnalyser a(48000);
  feed_sine(a, 1000, 1.0);
  a.analyse();
  double loud = a.reference_db();
  feed_sine(a, 1000, 0.001);  // -60 dBFS: quieter than the floor, louder than silence
  a.analyse();
  EXPECT_NEAR(a.reference_db(), loud - 0.15, 1e-9);
  // No samples were pushed since the last call: the reference falls 0.15 dB per analysis, not per
  // sample.
  a.analyse();
  EXPECT_NEAR(a.reference_db(), loud - 0.30, 1e-9);
  // From at most 6 dB down to -48 is 54 dB, or 360 steps of 0.15, so 1000 analyses surely reach
  // the floor.
  for (int i = 0; i < 1000; ++i) a.analyse();
  EXPECT_DOUBLE_EQ(a.reference_db(), -48);
  // At the floor the quiet tone sits within the 34 dB range.
  auto l = a.analyse();
  // With its 6 dB tilt the tone is near -54 dB, about 6 to 7.5 dB under the reference, so its
  // level is neither 0 nor full.
  EXPECT_GT(l[2], 0.0f);
  EXPECT_LT(l[2], 1.0f);
}

TEST(SpectrumAnalyser, SilenceAndTheFloorGiveZerosAndLeaveTheReference) {
  for (double amplitude : {0.0, 1e-5 /* -100 dBFS */}) {
    // A new analyser for each amplitude, so both start from the same loud reference.
    SpectrumAnalyser a(48000);
    feed_sine(a, 1000, 1.0);
    a.analyse();
    double ref = a.reference_db();
    feed_sine(a, 1000, amplitude);
    EXPECT_EQ(a.analyse(), SpectrumLevels{}) << amplitude;
    // Exact equality: even one 0.15 dB step of decay would fail here.
    EXPECT_EQ(a.reference_db(), ref) << amplitude;
  }
}

TEST(MixFormat, AcceptedAndRefused) {
  using platform::WAVE_FORMAT_EXTENSIBLE;
  using platform::WAVE_FORMAT_IEEE_FLOAT;
  using platform::WAVE_FORMAT_PCM;
  struct Case {
    const char* name;
    WaveFormat f;
    // Empty means the format must be refused.
    std::optional<SampleKind> kind;
  } cases[] = {
      {"16-bit PCM", format(WAVE_FORMAT_PCM, 2, 44100, 16), SampleKind::Int16},
      {"16-bit extensible", format(WAVE_FORMAT_EXTENSIBLE, 2, 44100, 16, SubFormat::Pcm), SampleKind::Int16},
      {"float", format(WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 32), SampleKind::Float32},
      {"extensible float", float32(), SampleKind::Float32},
      {"extensible 32-bit integer is no float", format(WAVE_FORMAT_EXTENSIBLE, 2, 48000, 32, SubFormat::Pcm),
       SampleKind::Int32},
      {"32-bit PCM", format(WAVE_FORMAT_PCM, 2, 48000, 32), SampleKind::Int32},
      {"24-bit", format(WAVE_FORMAT_PCM, 2, 48000, 24), std::nullopt},
      {"24-bit extensible", format(WAVE_FORMAT_EXTENSIBLE, 2, 48000, 24, SubFormat::Pcm), std::nullopt},
      {"8-bit", format(WAVE_FORMAT_PCM, 2, 48000, 8), std::nullopt},
      {"64-bit float", format(WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 64), std::nullopt},
      {"unknown sub-format", format(WAVE_FORMAT_EXTENSIBLE, 2, 48000, 32, SubFormat::Other), std::nullopt},
      {"no channels", format(WAVE_FORMAT_IEEE_FLOAT, 0, 48000, 32), std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = accept_mix_format(c.f);
    EXPECT_EQ(got.has_value(), c.kind.has_value()) << c.name;
    // The kinds are compared only when both exist, so a wrong refusal is reported above without
    // reading an empty optional.
    if (got && c.kind) {
      EXPECT_EQ(got->kind, *c.kind) << c.name;
    }
  }
}

// A capture run on the simulated device, passes every 8 ms of virtual time.
struct RunBench : MediaBench {
  // Destroyed before the simulated world, since members of a derived struct go before those of its
  // base.
  std::unique_ptr<SpectrumRun> run;
  std::vector<SpectrumLevels> sent;
  bool ended = false;

  // The format and signal go to the device before the run is opened. On failure `run` is left as
  // it was.
  Status start(WaveFormat f, SimSignal s) {
    sim->audio().set_mix_format(f);
    sim->audio().set_signal(std::move(s));
    auto r = start_capture_run(*p.audio, sim->clock().now());
    if (!r) return fail(r.error());
    run = std::move(*r);
    return ok();
  }
  // Time moves before each pass, so the first pass already has 8 ms behind it. The loop stops at
  // the pass that ends the run.
  void passes(int n, bool active = true) {
    for (int i = 0; i < n && !ended; ++i) {
      advance(kCapturePass);
      auto r = capture_pass(*run, sim->clock().now(), active);
      // A pass that comes too soon after the last analysis carries no levels.
      if (r.levels) sent.push_back(*r.levels);
      ended = r.end;
    }
  }
};

SimSignal tone(double hz, double amplitude) {
  SimSignal s;
  s.tones = {SimTone{hz, amplitude}};
  return s;
}

TEST(CaptureRun, EveryAcceptedFormatChannelCountAndRate) {
  using platform::WAVE_FORMAT_EXTENSIBLE;
  using platform::WAVE_FORMAT_IEEE_FLOAT;
  using platform::WAVE_FORMAT_PCM;
  for (uint32_t rate : {8000u, 44100u, 48000u, 96000u, 192000u}) {
    for (uint16_t ch : {1, 2, 6, 8}) {
      for (auto f : {format(WAVE_FORMAT_PCM, ch, rate, 16), format(WAVE_FORMAT_IEEE_FLOAT, ch, rate, 32),
                     format(WAVE_FORMAT_EXTENSIBLE, ch, rate, 32, SubFormat::IeeeFloat),
                     format(WAVE_FORMAT_EXTENSIBLE, ch, rate, 32, SubFormat::Pcm)}) {
        RunBench b;
        ASSERT_TRUE(b.start(f, tone(1000, 0.9)));
        // 160 ms gives 1280 frames even at 8000 Hz, enough to fill the 1024-sample window.
        b.passes(20);
        ASSERT_FALSE(b.sent.empty());
        auto last = b.sent.back();
        std::string what = std::to_string(rate) + " Hz, " + std::to_string(ch) + " ch, " +
                           std::to_string(f.bits_per_sample) + " bits, tag " + std::to_string(f.format_tag);
        // 1 kHz stays in the third band at each rate: bin 128 of 64 to 192 at 8000 Hz, bin 5.3 of
        // 2 to 8 at 192000 Hz.
        EXPECT_EQ(loudest_band(last), 2u) << what;
        EXPECT_FLOAT_EQ(last[2], 1.0f) << what;
        // The tone's level with its tilt, less at most the Hann window's 1.42 dB
        // loss between bins.
        double expect = 6 + 20 * std::log10(0.9);
        // For 0.9 the expected level is about 6 - 0.92 = 5.08 dB, so the reference must lie
        // between about 3.63 and 5.09.
        EXPECT_LE(b.run->analyser.reference_db(), expect + 0.01) << what;
        EXPECT_GE(b.run->analyser.reference_db(), expect - 1.45) << what;
      }
    }
  }
}

TEST(CaptureRun, RefusedFormatsFailTheSetUp) {
  RunBench b;
  EXPECT_FALSE(b.start(format(platform::WAVE_FORMAT_PCM, 2, 48000, 24), tone(1000, 0.5)));
  EXPECT_FALSE(b.start(format(platform::WAVE_FORMAT_IEEE_FLOAT, 0, 48000, 32), tone(1000, 0.5)));
  // A refused format must not leave a stream running.
  EXPECT_EQ(b.sim->audio().running_streams(), 0);
  b.sim->audio().set_device_present(false);
  EXPECT_FALSE(b.start(float32(), tone(1000, 0.5)));
}

TEST(CaptureRun, LoopbackWithA200msBuffer) {
  RunBench b;
  ASSERT_TRUE(b.start(float32(), tone(1000, 0.5)));
  // The duration is in 100 ns units: 2000000 of them are 200 ms.
  EXPECT_EQ(b.sim->audio().calls(), (std::vector<std::string>{"Initialize loopback 2000000", "Start"}));
}

TEST(CaptureRun, AnalysesAtMostEvery33ms) {
  RunBench b;
  ASSERT_TRUE(b.start(float32(), tone(1000, 0.5)));
  // Four passes make 32 ms, just short of the 33 ms interval, so the fifth is the first to
  // qualify.
  b.passes(25);  // 200 ms of 8 ms passes: the 5th, 10th, ... pass is 40 ms after the last analysis
  EXPECT_EQ(b.sent.size(), 5u);
}

TEST(CaptureRun, NoDataFor150msGivesZeros) {
  RunBench b;
  ASSERT_TRUE(b.start(float32(), tone(1000, 0.5)));
  b.passes(10);
  EXPECT_GT(b.sent.back()[2], 0.0f);
  auto s = tone(1000, 0.5);
  s.stalled = true;
  b.sim->audio().set_signal(s);
  // Cleared so that the indices below count analyses from the stall: they fall 40, 80, 120, 160
  // and 200 ms after it.
  b.sent.clear();
  b.passes(25);  // 200 ms
  ASSERT_EQ(b.sent.size(), 5u);
  // The last data is still fresh for the analyses up to 150 ms after it.
  EXPECT_GT(b.sent[2][2], 0.0f);
  EXPECT_EQ(b.sent[3], SpectrumLevels{});
  EXPECT_EQ(b.sent[4], SpectrumLevels{});
}

TEST(CaptureRun, SilentFlagAndMissingDataAreSilence) {
  // Each mark is a pointer to a signal field, set on a tone that would otherwise be audible.
  for (auto mark : {&SimSignal::silent_flag, &SimSignal::null_data}) {
    RunBench b;
    auto s = tone(1000, 0.5);
    s.*mark = true;
    ASSERT_TRUE(b.start(float32(), s));
    b.passes(20);
    ASSERT_FALSE(b.sent.empty());
    // Levels are still sent, but as zeros.
    EXPECT_EQ(b.sent.back(), SpectrumLevels{});
  }
}

TEST(CaptureRun, NoiseLightsEveryBand) {
  RunBench b;
  SimSignal s;
  s.noise = 0.5;
  ASSERT_TRUE(b.start(float32(), s));
  b.passes(20);
  for (float level : b.sent.back()) EXPECT_GT(level, 0.0f);
}

TEST(CaptureRun, ClearingTheFlagEndsTheRunWithinOnePass) {
  RunBench b;
  ASSERT_TRUE(b.start(float32(), tone(1000, 0.5)));
  b.passes(3);
  EXPECT_FALSE(b.ended);
  b.passes(1, /*active=*/false);
  EXPECT_TRUE(b.ended);
  EXPECT_FALSE(b.run->failed);
  // The ending pass leaves the stream running; end_capture_run takes over the run and stops it.
  EXPECT_EQ(b.sim->audio().running_streams(), 1);
  end_capture_run(std::move(b.run));
  EXPECT_EQ(b.sim->audio().running_streams(), 0);
}

TEST(CaptureRun, ACaptureFailureEndsTheRun) {
  for (const char* call : {"GetNextPacketSize", "GetBuffer"}) {
    RunBench b;
    ASSERT_TRUE(b.start(float32(), tone(1000, 0.5)));
    // Set after the start, so the set-up succeeds and the fault hits a pass.
    b.sim->audio().fail_call(call);
    b.passes(2);  // the first 10 ms packet is there after the second pass
    EXPECT_TRUE(b.ended) << call;
    EXPECT_TRUE(b.run->failed) << call;
  }
}

TEST(SpectrumPayload, FiveShortNumbers) {
  // Whole numbers keep one decimal, 0.1f prints without float noise, and NaN becomes null because
  // JSON has no NaN.
  EXPECT_EQ(spectrum_payload({0.0f, 0.25f, 1.0f, 0.1f, NAN}), "[0.0,0.25,1.0,0.1,null]");
}

}  // namespace
}  // namespace tarnel::media
