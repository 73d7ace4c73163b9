#include "tarnel/backdrop.h"

#include <gtest/gtest.h>

#include <limits>

#include "tarnel/test_world.h"

namespace tarnel {
namespace {

using namespace std::chrono_literals;
using platform::Point;
using platform::rgb;
using platform::ScreenRect;
using testing::kMain;
using testing::TestWorld;

TEST(Backdrop, PixelDarkness) {
  EXPECT_DOUBLE_EQ(pixel_darkness(rgb(0, 0, 0)), 1.0);
  EXPECT_DOUBLE_EQ(pixel_darkness(rgb(255, 255, 255)), 0.0);
  // Grey 72: L = 27 / 55 (about 0.491), d = 1 - L^2 (3 - 2L), about 0.514.
  EXPECT_NEAR(pixel_darkness(rgb(72, 72, 72)), 0.51363, 1e-5);
  // Colours count as bright as they look: a pure red as a grey of 127 (white
  // text on it reads 4:1), a pure blue as one of 76; a dark teal stays dark.
  EXPECT_DOUBLE_EQ(pixel_darkness(rgb(255, 0, 0)), 0.0);
  EXPECT_NEAR(pixel_darkness(rgb(0, 0, 255)), 0.406, 1e-3);
  EXPECT_DOUBLE_EQ(pixel_darkness(rgb(0, 40, 40)), 1.0);
}

TEST(Backdrop, LevelIsTheBrightestTenthsEdge) {
  EXPECT_FALSE(backdrop_level({}));
  EXPECT_EQ(backdrop_level({0.7}), 0.7);
  // 20 points, two of them bright: the brightest tenth decides.
  std::vector<double> two_bright(18, 1.0);
  two_bright.push_back(0.0);
  two_bright.push_back(0.2);
  EXPECT_EQ(backdrop_level(two_bright), 0.2);
  // One bright point of 20 is a speck, not a patch.
  std::vector<double> one_bright(19, 1.0);
  one_bright.push_back(0.0);
  EXPECT_EQ(backdrop_level(one_bright), 1.0);
}

TEST(Backdrop, PointsBehindTheShapeFillItsInside) {
  auto points = backdrop_points_behind({{100, 100, 180, 160}, {0, 0, 1000, 1000}}, std::nullopt);
  ASSERT_EQ(points.size(), 35u);
  EXPECT_EQ(points.front(), (Point{110, 110}));
  EXPECT_EQ(points.back(), (Point{170, 150}));
  for (auto p : points) EXPECT_TRUE((ScreenRect{100, 100, 180, 160}.contains(p)));
  // Off the tarnel's monitor nothing is read; an empty shape has no inside.
  EXPECT_EQ(backdrop_points_behind({{100, 100, 180, 160}}, ScreenRect{0, 0, 140, 1000}).size(), 15u);
  EXPECT_TRUE(backdrop_points_behind({{100, 100, 100, 160}}, std::nullopt).empty());
}

TEST(Backdrop, PointsAroundTheShape) {
  std::vector<ScreenRect> shape{{100, 100, 160, 130}};
  auto points = backdrop_points(shape, 5, std::nullopt);
  ASSERT_EQ(points.size(), 20u);
  EXPECT_EQ(points[0], (Point{100, 135}));    // below, k = 0
  EXPECT_EQ(points[6], (Point{160, 135}));    // below, k = 6
  EXPECT_EQ(points[7], (Point{95, 100}));     // left, k = 0
  EXPECT_EQ(points[8], (Point{165, 100}));    // right, k = 0
  EXPECT_EQ(points[15], (Point{100, 95}));    // above, k = 0
  // At the top edge (top <= 2c) only the 15 below and beside.
  EXPECT_EQ(backdrop_points({{100, -3, 160, 60}}, 8, std::nullopt).size(), 15u);
  EXPECT_EQ(backdrop_points({{100, 10, 160, 60}}, 5, std::nullopt).size(), 15u);
  EXPECT_EQ(backdrop_points({{100, 11, 160, 60}}, 5, std::nullopt).size(), 20u);
}

TEST(Backdrop, ShapeAtTheEndsOfTheRangeGivesPointsInOrder) {
  // The page's rectangles are saturated on the way to the screen; the points
  // stay on the shape's edges instead of wrapping around.
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  auto points = backdrop_points({{0, 100, kMax, 130}}, 5, std::nullopt);
  ASSERT_EQ(points.size(), 20u);
  for (int k = 1; k <= 6; ++k) EXPECT_GT(points[k].x, points[k - 1].x) << k;
  EXPECT_EQ(points[6], (Point{kMax, 135}));
  EXPECT_EQ(points[8], (Point{kMax, 100}));  // beside, right of the shape
}

TEST(Backdrop, RoomAboveIsMeasuredOnTheTarnelsOwnMonitor) {
  // A monitor below the primary, its top at y = 1080: a shape at its top edge
  // has no room above, though its absolute top is far below 2c.
  // The two side points level with the shape's top (y = 1077, in the margin)
  // lie on the primary too.
  ScreenRect below{0, 1080, 1920, 2160};
  EXPECT_EQ(backdrop_points({{100, 1077, 160, 1140}}, 5, below).size(), 13u);
  EXPECT_EQ(backdrop_points({{100, 1120, 160, 1140}}, 5, below).size(), 20u);
  // A monitor above the primary (negative top) with room above the shape.
  EXPECT_EQ(backdrop_points({{100, -1000, 160, -900}}, 5, ScreenRect{0, -1440, 2560, 0}).size(), 20u);
  // Unchanged on a monitor at y = 0.
  EXPECT_EQ(backdrop_points({{100, 11, 160, 60}}, 5, ScreenRect{0, 0, 1920, 1080}).size(), 20u);
}

TEST(Backdrop, FurtherRectanglesGrownByCAreNotRead) {
  std::vector<ScreenRect> rects{{100, 100, 160, 130}, {150, 120, 200, 200}};
  auto points = backdrop_points(rects, 5, std::nullopt);
  for (auto p : points) EXPECT_FALSE((ScreenRect{145, 115, 205, 205}.contains(p))) << p.x << "," << p.y;
  EXPECT_LT(points.size(), 20u);
}

struct Sampler : ::testing::Test {
  TestWorld w;
  BackdropState bs;
  SteadyTime now = w.sim->clock().now();
  bool enabled = true, paused = false;

  void SetUp() override {
    w.rects.TARNEL_HIT_RECTS.set({{100, 0, 400, 38}});
    w.sim->set_background(rgb(0, 0, 0));
  }
  std::optional<double> step(std::chrono::milliseconds dt = 200ms) {
    now += dt;
    return backdrop_step(*w.p, w.rects, kMain, enabled, paused, bs, now);
  }
};

TEST_F(Sampler, BlackDesktopIsOneWhiteIsSmoothedTowardsZero) {
  EXPECT_EQ(step(), 1.0);
  w.sim->set_background(rgb(255, 255, 255));
  EXPECT_DOUBLE_EQ(*step(), 0.4);  // 1 + (0 - 1) x 0.6
  EXPECT_NEAR(*step(), 0.16, 1e-12);
}

TEST_F(Sampler, SendsOnChangeOfThreePercentOrEveryOneAndAHalfSeconds) {
  w.sim->set_background(rgb(72, 72, 72));
  auto first = step();
  ASSERT_TRUE(first);
  // A steady backdrop: nothing until 1.5 s have passed since the last send.
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(step()) << i;  // 1.2 s
  EXPECT_FALSE(step(299ms));
  EXPECT_NEAR(*step(1ms), *first, 1e-12);  // 1.5 s
  // The smoothed value moves by 0.6 of the raw change: 0.049 moves it 0.0294
  // (held back), 0.051 moves it 0.0306 (sent).
  double raw = pixel_darkness(rgb(72, 72, 72));
  for (auto [gap, sent] : {std::pair{0.049, false}, std::pair{0.051, true}}) {
    bs.smoothed = bs.last_sent = raw - gap;
    bs.last_send_time = now;
    EXPECT_EQ(step().has_value(), sent) << gap;
  }
}

TEST_F(Sampler, SkipsWithoutChangingTheSmoothing) {
  paused = true;
  EXPECT_FALSE(step());
  paused = false;
  enabled = false;
  EXPECT_FALSE(step());
  enabled = true;
  w.sim->update_window(kMain, [](auto& m) { m.visible = false; });
  EXPECT_FALSE(step());
  w.sim->update_window(kMain, [](auto& m) { m.visible = true; });
  w.rects.TARNEL_HIT_RECTS.set({});
  EXPECT_FALSE(step());
  EXPECT_FALSE(bs.smoothed);
}

// Where nothing around the shape can be read, the page is told once that the
// backdrop is unknown (null), so that it does not keep a see-through fill
// chosen over a backdrop it no longer sees; the first reading after it goes
// out at once, from the smoothing as it was.
TEST_F(Sampler, AScreenThatCannotBeReadIsToldOnceAsUnknown) {
  EXPECT_EQ(step(), 1.0);
  for (const char* failing : {"GetDC", "GetPixel"}) {
    w.sim->fail_call(failing);
    auto unknown = step();
    ASSERT_TRUE(unknown) << failing;
    EXPECT_EQ(backdrop_payload(*unknown), "null");
    EXPECT_FALSE(step()) << failing;
    EXPECT_FALSE(step()) << failing;
    w.sim->fail_call(failing, 0);
    EXPECT_EQ(step(), 1.0) << failing;
  }
}

TEST_F(Sampler, UnreadablePixelsAreLeftOut) {
  // The shape at the screen's right edge: the points beyond it read CLR_INVALID.
  w.sim->update_window(kMain, [](auto& m) { m.rect = ScreenRect{1320, 0, 1920, 60}; });
  w.rects.TARNEL_HIT_RECTS.set({{300, 0, 300, 38}});
  w.sim->paint({0, 0, 1920, 1080}, rgb(255, 255, 255));
  EXPECT_EQ(step(), 0.0);
  w.sim->fail_call("GetPixel");
  EXPECT_EQ(backdrop_payload(step().value()), "null");  // nothing read: unknown
  EXPECT_FALSE(step());
}

TEST_F(Sampler, ABrightPatchBehindTheShapeDecides) {
  // The window draws its shape black over a dark screen with a white column
  // right behind the shape: the ring around it never touches the column,
  // and reading the screen as shown sees the shape's own black.
  auto win = w.main_rect();
  ScreenRect shape{win.left + 100, 0, win.left + 400, 38};
  w.sim->paint_window(kMain, shape, rgb(5, 5, 6));
  w.sim->paint({shape.left + 20, 0, shape.left + 120, 30}, rgb(255, 255, 255));
  EXPECT_EQ(step(), 0.0);
  // Dark behind the shape too: dark.
  w.sim->set_background(rgb(0, 0, 0));
  w.sim->paint_window(kMain, shape, rgb(5, 5, 6));
  bs = {};
  EXPECT_EQ(step(), 1.0);
}

TEST_F(Sampler, TarnelOnAMonitorBelowSamplesOnlyItsOwnMonitor) {
  // A second monitor below the primary, with the tarnel at its top edge: the
  // primary (white) lies just above the shape and must not count.
  w.sim->add_monitor({{0, 1080, 1920, 2160}, {0, 1080, 1920, 2160}, 96, false});
  w.sim->update_window(kMain, [](auto& m) { m.rect = ScreenRect{660, 1080, 1260, 1140}; });
  w.sim->paint({0, 0, 1920, 1080}, rgb(255, 255, 255));
  w.sim->paint({0, 1080, 1920, 2160}, rgb(0, 0, 0));
  EXPECT_EQ(step(), 1.0);
}

TEST(BackdropPayload, ShortestFloatOrNull) {
  EXPECT_EQ(backdrop_payload(1.0), "1");
  EXPECT_EQ(backdrop_payload(0.0), "0");
  EXPECT_EQ(backdrop_payload(0.4), "0.4");
  EXPECT_EQ(backdrop_payload(0.514204), "0.514204");
  EXPECT_EQ(backdrop_payload(std::nan("")), "null");
}

}  // namespace
}  // namespace tarnel
