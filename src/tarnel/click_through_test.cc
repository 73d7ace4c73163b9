#include "tarnel/click_through.h"

#include <cmath>

#include <gtest/gtest.h>

#include "tarnel/test_world.h"

namespace tarnel {
namespace {

using platform::Point;
using platform::ScreenRect;
using testing::kMain;
using testing::TestWorld;

TEST(HitRects, ScaleWithMarginAndRounding) {
  // [10, 0, 100, 38] at 144 DPI: x from +12 to +168, y from -3 to +60.
  EXPECT_EQ(hit_rect_on_screen({10, 0, 100, 38}, {100, 50, 1000, 140}, 1.5), (ScreenRect{112, 47, 268, 110}));
  // Not a number counts as 0; huge values saturate.
  EXPECT_EQ(hit_rect_on_screen({NAN, 0, 0, 0}, {0, 0, 10, 10}, 1.0), (ScreenRect{0, -2, 0, 2}));
  EXPECT_EQ(hit_rect_on_screen({0, 0, 1e30, 0}, {10, 0, 10, 10}, 1.0).right, INT32_MAX);
}

TEST(HitRects, WindowRectFailureGivesNone) {
  TestWorld w(144);
  w.rects.TARNEL_HIT_RECTS.set({{10, 0, 100, 38}});
  w.rects.EXTRA_HIT_RECT.set(HitRect{0, 0, 600, 60});
  auto r = tarnel_hit_rects(*w.sim, w.rects, kMain);
  ASSERT_EQ(r.size(), 2u);
  auto m = w.main_rect();
  EXPECT_EQ(r[0], (ScreenRect{m.left + 12, m.top - 3, m.left + 168, m.top + 60}));
  w.sim->fail_call("GetWindowRect", 1);
  EXPECT_TRUE(tarnel_hit_rects(*w.sim, w.rects, kMain).empty());
}

struct ClickThrough : ::testing::Test {
  TestWorld w;
  ClickThroughState st;
  bool radial = false;
  ScreenRect m = w.main_rect();  // 660,0 .. 1260,60

  // One cycle; a decision is taken as sent.
  std::optional<bool> step(Point cursor, bool down) {
    w.sim->set_cursor(cursor);
    w.sim->set_left_button(down);
    auto r = click_through_step(*w.p, w.rects, kMain, radial, st);
    if (r) st.last_sent = *r;
    return r;
  }
  bool window_ignores() { return st.last_sent.value(); }
};

TEST_F(ClickThrough, EmptyListIgnoresEverywhereAndSendsOnlyChanges) {
  EXPECT_EQ(step({900, 10}, false), true);
  EXPECT_EQ(step({950, 20}, false), std::nullopt);  // unchanged: nothing sent
  w.rects.TARNEL_HIT_RECTS.set({{200, 0, 200, 38}});
  EXPECT_EQ(step({950, 20}, false), false);
  EXPECT_EQ(step({100, 20}, false), true);
}

TEST_F(ClickThrough, PressOnShapeKeepsInputUntilRelease) {
  w.rects.TARNEL_HIT_RECTS.set({{200, 0, 200, 38}});
  step({950, 20}, false);
  EXPECT_FALSE(window_ignores());
  EXPECT_EQ(step({950, 20}, true), std::nullopt);
  EXPECT_EQ(step({100, 500}, true), std::nullopt);  // dragged off: unchanged
  EXPECT_EQ(step({100, 500}, false), true);         // released outside
}

TEST_F(ClickThrough, DragFromElsewhereTakesInputOverShapeOrTopZone) {
  w.rects.TARNEL_HIT_RECTS.set({{0, 0, 50, 38}});  // at the window's left edge
  step({100, 500}, false);
  EXPECT_TRUE(window_ignores());
  EXPECT_EQ(step({100, 500}, true), std::nullopt);  // press began outside
  // The top-centre zone: 320 x 60 in the middle of the 600 wide window.
  EXPECT_EQ(step({m.left + 140, 10}, true), false);
  EXPECT_EQ(step({m.left + 139, 10}, true), true);  // between shape and zone
  EXPECT_EQ(step({m.left + 20, 10}, true), false);  // over the shape
  EXPECT_EQ(step({m.left + 460, 10}, true), true);  // zone's right edge is exclusive
}

TEST_F(ClickThrough, RadialStyleLeavesTheTopZoneToTheOverlay) {
  radial = true;
  step({100, 500}, false);
  step({100, 500}, true);
  EXPECT_EQ(step({m.left + 300, 10}, true), std::nullopt);
  EXPECT_TRUE(window_ignores());
}

TEST_F(ClickThrough, CursorFailureSkipsTheCycle) {
  w.sim->fail_call("GetCursorPos", 1);
  EXPECT_EQ(click_through_step(*w.p, w.rects, kMain, false, st), std::nullopt);
  EXPECT_FALSE(st.last_sent);
}

TEST_F(ClickThrough, FailedSendIsRetried) {
  w.sim->set_cursor({100, 500});
  EXPECT_EQ(click_through_step(*w.p, w.rects, kMain, false, st), true);  // not stored: the send failed
  EXPECT_EQ(click_through_step(*w.p, w.rects, kMain, false, st), true);
}

}  // namespace
}  // namespace tarnel
