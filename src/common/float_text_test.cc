/*
 * Checks the conversion through the JSON writer's output, because the printed text is what has to
 * come out short.
 */
#include "common/float_text.h"

#include <cmath>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tarnel {
namespace {

TEST(ShortestF32, PrintsTheFloatsOwnDecimal) {
  struct Case {
    float value;
    const char* text;
  };
  for (auto c : {Case{0.52f, "0.52"}, Case{0.1f, "0.1"}, Case{1.0f, "1.0"}, Case{0.0f, "0.0"},
                 Case{0.33333334f, "0.33333334"}, Case{NAN, "null"}}) {
    EXPECT_EQ(nlohmann::json(shortest_f32(c.value)).dump(), c.text) << c.value;
  }
  // Narrowing the double again must give back the same float.
  EXPECT_EQ(float(shortest_f32(0.7f)), 0.7f);
}

}  // namespace
}  // namespace tarnel
