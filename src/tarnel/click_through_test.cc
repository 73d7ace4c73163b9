#include "tarnel/click_through.h"

#include <algorithm>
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

// The input shape on X follows the decision: a drag from elsewhere over the
// top-centre zone off the shape must reach the window there.
struct ClickThroughShape : ClickThrough {
  ClickThroughSent sent;
  shell::fake::FakeWindowState cycle(Point cursor, bool down) {
    w.sim->set_cursor(cursor);
    w.sim->set_left_button(down);
    click_through_cycle(*w.p, *w.main, w.rects, kMain, radial, st, sent);
    return w.main->state();
  }
  ptrdiff_t op_index(const std::string& op) {
    auto ops = w.main->ops();
    return std::find(ops.begin(), ops.end(), op) - ops.begin();
  }
};

TEST_F(ClickThroughShape, DropZoneJoinsTheInputShapeWhileADragTakesIt) {
  w.rects.TARNEL_HIT_RECTS.set({{0, 0, 50, 38}});  // at the window's left edge, off the zone
  const std::vector<shell::PhysicalRect> hit{{{-2, -2}, {54, 42}}};
  auto idle = cycle({100, 500}, false);
  EXPECT_TRUE(idle.ignore_cursor);
  EXPECT_EQ(idle.input_region, hit);
  EXPECT_FALSE(idle.input_extra);

  cycle({100, 500}, true);  // a drag from elsewhere
  w.main->clear_ops();
  auto over = cycle({m.left + 300, 10}, true);
  EXPECT_FALSE(over.ignore_cursor);
  EXPECT_EQ(over.input_region, hit);
  EXPECT_EQ(over.input_extra, (shell::PhysicalRect{{140, 0}, {320, 60}}));
  // The zone is in the shape before the window stops ignoring the cursor.
  EXPECT_LT(op_index("set_input_extra 140,0,320x60"), op_index("set_ignore_cursor_events 0"));
  // From the zone onto the shape and back: the zone stays, nothing is resent.
  w.main->clear_ops();
  cycle({m.left + 20, 10}, true);
  cycle({m.left + 300, 10}, true);
  EXPECT_TRUE(w.main->ops().empty());

  // Off both: ignored, and the shape is the hit rectangles again.
  auto off = cycle({m.left + 100, 10}, true);
  EXPECT_TRUE(off.ignore_cursor);
  EXPECT_FALSE(off.input_extra);
  // The drop (release over the zone) ends it as well.
  cycle({m.left + 300, 10}, true);
  auto dropped = cycle({m.left + 300, 10}, false);
  EXPECT_TRUE(dropped.ignore_cursor);
  EXPECT_FALSE(dropped.input_extra);
  EXPECT_EQ(dropped.input_region, hit);
}

TEST_F(ClickThroughShape, NoDropZoneForPressesOnTheShapeOrWithTheRadialStyle) {
  w.rects.TARNEL_HIT_RECTS.set({{200, 0, 200, 38}});
  cycle({950, 20}, false);
  cycle({950, 20}, true);  // began on the shape
  EXPECT_FALSE(cycle({m.left + 300, 50}, true).input_extra);
  cycle({100, 500}, false);
  radial = true;
  cycle({100, 500}, true);
  auto over = cycle({m.left + 150, 50}, true);  // in the zone, off the shape
  EXPECT_TRUE(over.ignore_cursor);
  EXPECT_FALSE(over.input_extra);
}

TEST(ClickThroughZone, ScalesWithTheWindow) {
  TestWorld w(144);  // main 900 x 90: the zone is 480 x 90 in its middle
  ClickThroughState st;
  ClickThroughSent sent;
  auto m = w.main_rect();
  w.sim->set_cursor({100, 500});
  w.sim->set_left_button(true);
  click_through_cycle(*w.p, *w.main, w.rects, kMain, false, st, sent);
  w.sim->set_cursor({m.left + 210, 89});
  click_through_cycle(*w.p, *w.main, w.rects, kMain, false, st, sent);
  EXPECT_FALSE(w.main->state().ignore_cursor);
  EXPECT_EQ(w.main->state().input_extra, (shell::PhysicalRect{{210, 0}, {480, 90}}));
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
