#pragma once
// Five band levels (0..1, lowest band first) from the last 1024 mono samples
// of what the computer plays: a Hann window, a radix-2 FFT, the peak of each
// band in dB with its tilt, and a reference that follows the loudest band
// and falls slowly, so quiet and loud music both fill the bars.
//
// One analyser per capture run; everything is allocated when it is made, so
// pushing samples and analysing allocate nothing. Used by one thread.
#include <array>
#include <complex>
#include <cstdint>
#include <vector>

namespace tarnel::media {

inline constexpr size_t kFftSize = 1024;
inline constexpr size_t kBands = 5;
inline constexpr std::array<double, kBands> kBandLowHz{40, 150, 500, 1500, 4500};
inline constexpr std::array<double, kBands> kBandHighHz{150, 500, 1500, 4500, 12000};
inline constexpr std::array<double, kBands> kBandTiltDb{0, 3, 6, 9, 12};
inline constexpr double kMagnitudeScale = 4.0 / kFftSize;
inline constexpr double kLevelFloor = 1e-9;
inline constexpr double kSilenceDb = -75;
inline constexpr double kReferenceFloorDb = -48;
inline constexpr double kReferenceFallDb = 0.15;
inline constexpr double kLevelRangeDb = 34;
inline constexpr double kLevelExponent = 1.4;

using SpectrumLevels = std::array<float, kBands>;

struct BinRange {
  size_t first = 0, last = 0;  // inclusive
  bool operator==(const BinRange&) const = default;
};

// Bin width max(rate, 8000) / 1024; first = floor(lo / width), at least 1;
// last = ceil(hi / width), at most 511 and at least first. At 8 kHz the top
// band starts past half the spectrum: the magnitudes keep all 1024 bins, so
// every range reads inside them.
std::array<BinRange, kBands> band_bins(uint32_t sample_rate);

// In-place radix-2 FFT of kFftSize points with precomputed tables.
class Fft {
 public:
  Fft();
  void transform(std::vector<double>& re, std::vector<double>& im) const;

 private:
  std::vector<uint16_t> bit_reverse_;
  std::vector<double> cos_, neg_sin_;  // kFftSize / 2 entries, angle 2 pi k / N
};

class SpectrumAnalyser {
 public:
  explicit SpectrumAnalyser(uint32_t sample_rate);

  void push(float sample) {
    ring_[write_] = sample;
    write_ = (write_ + 1) % kFftSize;
  }
  // The levels of the ring as it is; moves the reference unless the frame is
  // silent (every band below -75 dB), which gives zeros.
  SpectrumLevels analyse();

  double reference_db() const { return reference_; }
  const std::array<BinRange, kBands>& bins() const { return bins_; }

 private:
  Fft fft_;
  std::vector<float> ring_;
  size_t write_ = 0;
  std::vector<double> window_, re_, im_;
  std::array<BinRange, kBands> bins_;
  double reference_ = kReferenceFloorDb;
};

}  // namespace tarnel::media
