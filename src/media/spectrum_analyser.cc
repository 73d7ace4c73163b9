/*
 * Turns the latest 1024 mono samples into five levels between 0 and 1. The constructor builds the
 * window, the transform tables and each band's bin range from the sample rate; analyse() then
 * unrolls the ring, transforms it, takes each band's peak in dB and scales it against a moving
 * reference. That reference carries over between calls, so the levels depend on earlier frames and
 * on how often analyse() is called.
 */
#include "media/spectrum_analyser.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarnel::media {

std::array<BinRange, kBands> band_bins(uint32_t sample_rate) {
  double width = double(std::max<uint32_t>(sample_rate, 8000)) / kFftSize;
  std::array<BinRange, kBands> out;
  for (size_t b = 0; b < kBands; ++b) {
    // At 48 kHz a bin is 46.875 Hz wide, so 40 to 150 Hz gives bins 1 to 4. Bin 0 is left out
    // because it holds the constant offset. Rounding outwards lets neighbouring bands share bins.
    size_t first = std::max<size_t>(1, size_t(std::floor(kBandLowHz[b] / width)));
    size_t last = std::min<size_t>(kFftSize / 2 - 1, size_t(std::ceil(kBandHighHz[b] / width)));
    // At 8 kHz the top band starts at 4500 / 7.8125 = 576 while last is capped at 511, so the
    // range becomes the single bin 576.
    out[b] = {first, std::max(last, first)};
  }
  return out;
}

Fft::Fft() : bit_reverse_(kFftSize), cos_(kFftSize / 2), neg_sin_(kFftSize / 2) {
  unsigned bits = 0;
  while ((size_t(1) << bits) < kFftSize) ++bits;
  // Reverses the 10 index bits: 1 becomes 512 and 3 becomes 768.
  for (size_t i = 0; i < kFftSize; ++i) {
    size_t r = 0;
    for (unsigned b = 0; b < bits; ++b)
      if (i & (size_t(1) << b)) r |= size_t(1) << (bits - 1 - b);
    bit_reverse_[i] = uint16_t(r);
  }
  for (size_t k = 0; k < kFftSize / 2; ++k) {
    double angle = 2 * std::numbers::pi * double(k) / kFftSize;
    cos_[k] = std::cos(angle);
    neg_sin_[k] = -std::sin(angle);
  }
}

void Fft::transform(std::vector<double>& re, std::vector<double>& im) const {
  for (size_t i = 0; i < kFftSize; ++i) {
    size_t j = bit_reverse_[i];
    // Swapping only when j is larger handles each pair once; a second swap would undo the first.
    if (j > i) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
  }
  for (size_t size = 2; size <= kFftSize; size *= 2) {
    // The tables cover the largest size, so smaller ones stride through them: at size 4 the step
    // is 256, and k = 1 reads the quarter turn.
    size_t half = size / 2, step = kFftSize / size;
    for (size_t start = 0; start < kFftSize; start += size) {
      for (size_t k = 0; k < half; ++k) {
        double wr = cos_[k * step], wi = neg_sin_[k * step];
        size_t a = start + k, b = a + half;
        double tr = re[b] * wr - im[b] * wi;
        double ti = re[b] * wi + im[b] * wr;
        // The b half is written first because it needs the old values of a.
        re[b] = re[a] - tr;
        im[b] = im[a] - ti;
        re[a] += tr;
        im[a] += ti;
      }
    }
  }
}

SpectrumAnalyser::SpectrumAnalyser(uint32_t sample_rate)
    : ring_(kFftSize, 0.0f), window_(kFftSize), re_(kFftSize), im_(kFftSize), bins_(band_bins(sample_rate)) {
  // Dividing by the size, not size - 1, gives the periodic window: 0 at index 0 and 1 at index
  // 512.
  for (size_t i = 0; i < kFftSize; ++i) window_[i] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / kFftSize);
}

SpectrumLevels SpectrumAnalyser::analyse() {
  // Oldest sample first.
  for (size_t i = 0; i < kFftSize; ++i) {
    // write_ is the slot to be overwritten next, hence the oldest sample.
    re_[i] = double(ring_[(write_ + i) % kFftSize]) * window_[i];
    im_[i] = 0;
  }
  fft_.transform(re_, im_);

  std::array<double, kBands> db;
  for (size_t b = 0; b < kBands; ++b) {
    double peak = 0;
    for (size_t k = bins_[b].first; k <= bins_[b].last; ++k)
      peak = std::max(peak, std::sqrt(re_[k] * re_[k] + im_[k] * im_[k]) * kMagnitudeScale);
    // The floor keeps log10 away from zero. With the scale of 4 / 1024, a full-scale sine centred
    // on a bin peaks at about 0 dB before the tilt.
    db[b] = 20 * std::log10(std::max(peak, kLevelFloor)) + kBandTiltDb[b];
  }
  double loudest = *std::max_element(db.begin(), db.end());
  SpectrumLevels levels{};
  if (loudest < kSilenceDb) return levels;
  // Rises at once but falls by at most 0.15 dB a call: from -20, a loudest band of -10 gives -10,
  // and one of -30 gives -20.15.
  reference_ = std::max(std::max(loudest, reference_ - kReferenceFallDb), kReferenceFloorDb);
  // A band 17 dB below the reference sits halfway up the range and gives 0.5^1.4, about 0.38.
  double low = reference_ - kLevelRangeDb;
  for (size_t b = 0; b < kBands; ++b)
    levels[b] = float(std::pow(std::clamp((db[b] - low) / kLevelRangeDb, 0.0, 1.0), kLevelExponent));
  return levels;
}

}  // namespace tarnel::media
