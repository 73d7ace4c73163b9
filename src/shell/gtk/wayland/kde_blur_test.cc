#include "shell/gtk/wayland/kde_blur.h"

#include <gtest/gtest.h>

namespace tarnel::shell::gtk::wayland {
namespace {

struct SurfaceRectsCase {
  const char* name;
  PhysicalRect physical;
  int scale;
  std::vector<PhysicalRect> surface;
};

class SurfaceRects : public ::testing::TestWithParam<SurfaceRectsCase> {};

// The blur must cover every physical pixel of the shape: rounding inwards
// would leave a sharp seam at an edge of the glass.
TEST_P(SurfaceRects, GrowOutwardsToWholeSurfacePixels) {
  const auto& c = GetParam();
  EXPECT_EQ(surface_rects({c.physical}, c.scale), c.surface);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SurfaceRects,
    ::testing::Values(SurfaceRectsCase{"SameAtScaleOne", {{108, 0}, {384, 241}}, 1, {{{108, 0}, {384, 241}}}},
                      SurfaceRectsCase{"OddEdgesGrowAtScaleTwo", {{109, 1}, {384, 241}}, 2, {{{54, 0}, {193, 121}}}},
                      SurfaceRectsCase{"NegativeStartRoundsDown", {{-3, -1}, {6, 2}}, 2, {{{-2, -1}, {4, 2}}}},
                      SurfaceRectsCase{"EmptyIsLeftOut", {{10, 10}, {0, 5}}, 2, {}},
                      SurfaceRectsCase{"ScaleBelowOneTakenAsOne", {{4, 4}, {2, 2}}, 0, {{{4, 4}, {2, 2}}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarnel::shell::gtk::wayland
