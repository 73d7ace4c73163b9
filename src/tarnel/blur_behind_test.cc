/*
 * Runs blur_rects on one rectangle at a time and compares the whole list it returns, so an empty
 * list means the rectangle was left out.
 */
#include "tarnel/blur_behind.h"

#include <gtest/gtest.h>

#include <limits>

namespace tarnel {
namespace {

TEST(BlurRects, WholePixelsOutwardsAndNothingThatIsNoRectangle) {
  struct Case {
    const char* name;
    HitRect rect;
    double scale;
    std::vector<shell::PhysicalRect> want;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN makes the size and limit comparisons false, so the finiteness check has to drop it; 1e12
  // is finite and falls to the limit of 2^20 pixels.
  const Case cases[] = {
      {"whole at scale 1", {10, 4, 100, 30}, 1, {{{10, 4}, {100, 30}}}},
      {"fractions grow outwards", {0.5, 0.5, 10, 10}, 2, {{{1, 1}, {20, 20}}}},
      {"left of and above the window", {-3, -2, 10, 5}, 1, {{{-3, -2}, {10, 5}}}},
      {"no width", {5, 5, 0, 10}, 1, {}},
      {"negative height", {5, 5, 10, -1}, 1, {}},
      {"not a number", {nan, 0, 10, 10}, 1, {}},
      {"larger than any screen", {0, 0, 1e12, 10}, 1, {}},
      {"an unreadable scale counts as 1", {1, 2, 3, 4}, 0, {{{1, 2}, {3, 4}}}},
  };
  for (const auto& c : cases) EXPECT_EQ(blur_rects({c.rect}, c.scale), c.want) << c.name;
}

}  // namespace
}  // namespace tarnel
