/*
 * Checks that signal_samples yields the same wave wherever a packet starts, against a sine
 * computed separately for each compared frame.
 */
#include "platform/sim/sim_audio.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace tarnel::platform::sim {
namespace {

TEST(SimSignal, PacketsJoinIntoOneSineEvenHoursIn) {
  SimSignal s;
  s.tones = {SimTone{997.3, 0.5}, SimTone{60, 0.25}};
  const uint32_t rate = 44100;
  // The stream's start, one 10 ms packet later, and ten hours in, with 17 extra frames so that it
  // does not begin on a whole second.
  for (uint64_t first : {uint64_t(0), uint64_t(441), uint64_t(rate) * 3600 * 10 + 17}) {
    std::vector<double> out;
    signal_samples(s, rate, first, 441, out);
    for (uint32_t i = 0; i < out.size(); i += 40) {
      double t = double(first + i);
      double expect = 0;
      for (const auto& tone : s.tones) {
        // The phase in cycles, reduced exactly before the sine.
        double cycles = std::fmod(t * tone.frequency_hz / rate, 1.0);
        expect += tone.amplitude * std::sin(2 * std::numbers::pi * cycles);
      }
      EXPECT_NEAR(out[i], expect, 1e-6) << first << " + " << i;
    }
  }
}

}  // namespace
}  // namespace tarnel::platform::sim
