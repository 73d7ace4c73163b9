#include "tarnel/caption.h"

#include <gtest/gtest.h>

#include "tarnel/test_world.h"

namespace tarnel {
namespace {

using namespace std::chrono_literals;
using platform::ScreenRect;
using platform::sim::SimUiaNode;
using platform::sim::SimWindow;
using testing::kMain;
using testing::TestWorld;

constexpr platform::Hwnd kBrowser = 0x200;
constexpr platform::Hwnd kTaskbar = 0x300;

SimUiaNode node(ScreenRect r, int type, std::vector<SimUiaNode> children = {}) {
  return SimUiaNode{r, type, std::move(children)};
}

// A 150 % monitor (144 DPI): `main` spans x 510..1410, y 0..90, its shape the
// whole window. A browser window lies under it, its right edge at 1500.
struct Caption : ::testing::Test {
  TestWorld w{144};
  BehindTracker tracker;
  BehindInputs in{true, false, true};
  SteadyTime now = w.sim->clock().now();

  void SetUp() override {
    w.rects.TARNEL_HIT_RECTS.set({{0, 0, 600, 60}});
    SimWindow b;
    b.hwnd = kBrowser;
    b.class_name = "Chrome_WidgetWin_1";
    b.rect = ScreenRect{-7, -7, 1507, 1047};
    b.frame = ScreenRect{0, 0, 1500, 1040};
    b.uia = node({0, 0, 1500, 1040}, 50033,
                 {node({0, 0, 1500, 69}, 50033,
                       {node({1150, 10, 1250, 60}, platform::UIA_TabItemControlTypeId),
                        node({600, 5, 700, 40}, platform::UIA_ButtonControlTypeId)}),
                  node({0, 69, 1500, 1040}, platform::UIA_DocumentControlTypeId)});
    w.sim->add_window(b);
    tracker.last_reassert = now;
  }

  std::optional<bool> step(platform::Point cursor) {
    w.sim->set_cursor(cursor);
    now += 16ms;
    return behind_tracker_step(*w.p, w.state, w.rects, kMain, in, tracker, now);
  }
  void scan() {
    auto client = w.sim->create();
    ASSERT_TRUE(client);
    caption_scan_step(**client, w.state, now);
  }
  bool main_topmost() { return w.sim->window(kMain)->ex_style & platform::WS_EX_TOPMOST; }
};

TEST_F(Caption, CaptionButtonsDropAtOnceAndLeavingComesBack) {
  w.sim->update_window(kBrowser, [](SimWindow& b) { b.frame = ScreenRect{0, 0, 1300, 1040}; });
  // 1300 - 285 = 1015: inside the 54 px high button strip.
  EXPECT_EQ(step({1100, 20}), true);
  EXPECT_EQ(w.sim->calls(), (std::vector<std::string>{"SetWindowPos 256 NOTOPMOST 0x13", "SetWindowPos 256 BOTTOM 0x13"}));
  EXPECT_EQ(w.sim->z_order().back(), kMain);
  EXPECT_EQ(step({1110, 25}), std::nullopt);  // still there: nothing more
  w.sim->clear_calls();
  EXPECT_EQ(step({1100, 300}), false);  // off the shape
  EXPECT_EQ(w.sim->calls(), (std::vector<std::string>{"SetWindowPos 256 NOTOPMOST 0x13", "SetWindowPos 256 TOPMOST 0x13"}));
  EXPECT_EQ(w.sim->z_order().front(), kMain);
}

TEST_F(Caption, TheShapeOfTheMomentOfTheDropIsKeptWhileBehind) {
  w.sim->update_window(kBrowser, [](SimWindow& b) { b.frame = ScreenRect{0, 0, 1300, 1040}; });
  ASSERT_EQ(step({1100, 20}), true);
  // Behind, the page shrinks to its mini pill (screen x 915..1005), away
  // from the cursor: the tracker still judges by the shape it dropped with.
  w.rects.TARNEL_HIT_RECTS.set({{270, 6, 60, 30}});
  EXPECT_EQ(step({1100, 20}), std::nullopt);
  EXPECT_EQ(step({1100, 300}), false);  // off the dropped shape: back
  // In front again, the mini pill is the shape.
  EXPECT_EQ(step({1100, 20}), std::nullopt);
  EXPECT_TRUE(main_topmost());
}

TEST_F(Caption, CaptionBandDropsOnlyOnAScannedTabOrButton) {
  // 40 px below the top, 300 px left of the right edge: in the 69 px band,
  // outside the 54 x 285 button strip.
  uint64_t seen = w.state.SCAN_WAKE.generation();
  EXPECT_EQ(step({1200, 40}), std::nullopt);  // no scan yet: stays
  EXPECT_EQ(w.state.SCAN_WAKE.generation(), seen + 1);  // the first request wakes the scanner
  EXPECT_EQ(step({1200, 40}), std::nullopt);
  EXPECT_EQ(w.state.SCAN_WAKE.generation(), seen + 1);  // renewing a fresh one does not
  auto request = w.state.CAPTION_SCAN_REQUEST.get();
  EXPECT_EQ(request.hwnd, kBrowser);
  EXPECT_EQ(request.band_bottom, 69);
  scan();
  EXPECT_EQ(w.state.CAPTION_SCAN_RESULT.get().rects,
            (std::vector<ScreenRect>{{1150, 10, 1250, 60}, {600, 5, 700, 40}}));  // the document is not entered
  EXPECT_EQ(step({1200, 40}), true);
  // The free part of the title bar: back in front.
  EXPECT_EQ(step({900, 40}), false);
  EXPECT_EQ(step({900, 40}), std::nullopt);
  EXPECT_TRUE(main_topmost());
}

TEST_F(Caption, StaleOrForeignScanResultsAreNotUsed) {
  step({1200, 40});
  scan();
  now += 1501ms;
  EXPECT_EQ(step({1200, 40}), std::nullopt);  // result too old
  w.state.CAPTION_SCAN_RESULT.set({{{1150, 10, 1250, 60}}, now, 0x999});
  EXPECT_EQ(step({1200, 40}), std::nullopt);  // made for another window
  // Exactly 1.5 s still counts.
  w.state.CAPTION_SCAN_RESULT.set({{{1150, 10, 1250, 60}}, now + 16ms - 1500ms, kBrowser});
  EXPECT_EQ(step({1200, 40}), true);
}

TEST_F(Caption, AvoidCaptionOffComesBackAtOnce) {
  w.sim->update_window(kBrowser, [](SimWindow& b) { b.frame = ScreenRect{0, 0, 1300, 1040}; });
  ASSERT_EQ(step({1100, 20}), true);
  in.avoid_caption = false;
  EXPECT_EQ(step({1100, 20}), false);
  EXPECT_TRUE(main_topmost());
}

TEST_F(Caption, HiddenWhileBehindReportsBackWithoutTouchingZOrder) {
  w.sim->update_window(kBrowser, [](SimWindow& b) { b.frame = ScreenRect{0, 0, 1300, 1040}; });
  ASSERT_EQ(step({1100, 20}), true);
  w.sim->clear_calls();
  w.sim->update_window(kMain, [](SimWindow& m) { m.visible = false; });
  EXPECT_EQ(step({1100, 20}), false);
  EXPECT_TRUE(w.sim->calls().empty());
  EXPECT_EQ(step({1100, 20}), std::nullopt);
}

TEST_F(Caption, PausedOrDisabledChangesNothing) {
  w.sim->update_window(kBrowser, [](SimWindow& b) { b.frame = ScreenRect{0, 0, 1300, 1040}; });
  in.paused = true;
  EXPECT_EQ(step({1100, 20}), std::nullopt);
  in = {false, false, true};
  EXPECT_EQ(step({1100, 20}), std::nullopt);
  EXPECT_TRUE(w.sim->calls().empty());
}

TEST_F(Caption, WindowsThatDoNotCountArePassedOver) {
  w.sim->update_window(kBrowser, [](SimWindow& b) { b.frame = ScreenRect{0, 0, 1300, 1040}; });
  const std::function<void(SimWindow&)> edits[] = {
      [](SimWindow& b) { b.cloaked = 2; },
      [](SimWindow& b) { b.minimized = true; },
      [](SimWindow& b) { b.ex_style = platform::WS_EX_TOOLWINDOW; },
      [](SimWindow& b) { b.ex_style = platform::WS_EX_TRANSPARENT; },
      [](SimWindow& b) { b.class_name = "WorkerW"; },
  };
  for (const auto& edit : edits) {
    w.sim->update_window(kBrowser, edit);
    EXPECT_EQ(step({1100, 20}), std::nullopt);
    w.sim->update_window(kBrowser, [](SimWindow& b) {
      b.cloaked = 0, b.minimized = false, b.ex_style = 0, b.class_name = "Chrome_WidgetWin_1";
    });
  }
  // A failed cloak query counts as not cloaked.
  w.sim->fail_call("DwmGetWindowAttribute", 1);
  EXPECT_EQ(step({1100, 20}), true);
}

TEST_F(Caption, CursorOverATaskbarStays) {
  w.sim->update_window(kBrowser, [](SimWindow& b) { b.frame = ScreenRect{0, 0, 1300, 1040}; });
  SimWindow t;
  t.hwnd = kTaskbar;
  t.class_name = "Shell_TrayWnd";
  t.rect = ScreenRect{1000, 0, 1920, 48};
  w.sim->add_window(t);  // below main: no overlap for the keeper
  EXPECT_EQ(step({1100, 20}), std::nullopt);
}

TEST_F(Caption, TaskbarAtTheTopOverlappingIsAnsweredEveryCycle) {
  SimWindow t;
  t.hwnd = kTaskbar;
  t.class_name = "Shell_TrayWnd";
  t.rect = ScreenRect{0, 0, 1920, 72};
  t.ex_style = platform::WS_EX_TOPMOST;
  in.avoid_caption = false;
  w.sim->add_window(t);  // above main
  for (int i = 0; i < 3; ++i) {
    w.sim->clear_calls();
    // The taskbar comes up again each time, as Windows raises it.
    w.sim->set_window_pos(kTaskbar, platform::InsertAfter::Topmost, 0);
    w.sim->clear_calls();
    step({0, 900});
    EXPECT_EQ(w.sim->calls(), (std::vector<std::string>{"SetWindowPos 256 TOPMOST 0x13"})) << i;
    EXPECT_EQ(w.sim->z_order().front(), kMain);
  }
  w.sim->update_window(kTaskbar, [](SimWindow& t) { t.rect = ScreenRect{0, 1040, 1920, 1080}; });
  w.sim->set_window_pos(kTaskbar, platform::InsertAfter::Topmost, 0);
  w.sim->clear_calls();
  step({0, 900});
  EXPECT_TRUE(w.sim->calls().empty());
}

TEST_F(Caption, LostTopmostIsRestoredWithin200ms) {
  in.avoid_caption = false;
  step({0, 900});
  now = tracker.last_reassert;
  // A full-screen program takes WS_EX_TOPMOST away.
  w.sim->update_window(kMain, [](SimWindow& m) { m.ex_style &= ~platform::WS_EX_TOPMOST; });
  w.sim->clear_calls();
  int cycles = 0;
  while (w.sim->calls().empty() && cycles < 20) {
    step({0, 900});
    ++cycles;
  }
  EXPECT_EQ(cycles, 13);  // 13 x 16 ms = 208 ms: the first cycle past 200 ms
  EXPECT_EQ(w.sim->calls(), (std::vector<std::string>{"SetWindowPos 256 NOTOPMOST 0x13", "SetWindowPos 256 TOPMOST 0x13"}));
  EXPECT_TRUE(main_topmost());
}

TEST(CaptionScan, WalkIsBoundedInCountAndDepth) {
  auto sim = std::make_shared<platform::sim::SimWorld>();
  // 600 buttons in the band: only the first 500 children are examined.
  SimUiaNode wide = node({0, 0, 100, 100}, 50033);
  for (int i = 0; i < 600; ++i) wide.children.push_back(node({i, 0, i + 1, 10}, platform::UIA_ButtonControlTypeId));
  // Elements at depth 12 are examined but not entered: a tab at depth 13 is
  // never seen.
  auto chain = [](int depth) {
    SimUiaNode n = node({0, 0, 10, 10}, platform::UIA_TabItemControlTypeId);
    for (int d = depth - 1; d >= 1; --d) n = node({0, 0, 10, 10}, 50033, {n});
    return node({0, 0, 10, 10}, 50033, {n});
  };
  SimWindow a, b, c;
  a.hwnd = 1, b.hwnd = 2, c.hwnd = 3;
  a.uia = wide;
  b.uia = chain(13);
  c.uia = chain(12);
  for (auto& win : {a, b, c}) sim->add_window(win);
  auto client = sim->create();
  ASSERT_TRUE(client);
  auto session = (*client)->open_session();
  EXPECT_EQ(scan_caption(*session, 1, 50).size(), 500u);
  EXPECT_EQ(scan_caption(*session, 2, 50).size(), 0u);
  EXPECT_EQ(scan_caption(*session, 3, 50).size(), 1u);
  EXPECT_TRUE(scan_caption(*session, 99, 50).empty());  // no element for the window
}

// A real automation client hands out a reference per element met; a walk of
// hundreds every 100 ms must give every one back when its scan ends.
TEST(CaptionScan, EveryElementIsReleasedWhenTheScanEnds) {
  TestWorld w;
  SimWindow b;
  b.hwnd = 0x500;
  b.rect = ScreenRect{0, 0, 1500, 1040};
  b.uia = node({0, 0, 1500, 1040}, 50033);
  for (int i = 0; i < 300; ++i) b.uia->children.push_back(node({i, 0, i + 1, 10}, platform::UIA_ButtonControlTypeId));
  w.sim->add_window(b);
  auto client = w.sim->create();
  ASSERT_TRUE(client);
  auto now = w.sim->clock().now();
  platform::UiaElement stale = 0;
  {
    auto session = (*client)->open_session();
    EXPECT_EQ(scan_caption(*session, b.hwnd, 50).size(), 300u);
    EXPECT_EQ(w.sim->uia_live_elements(), 301u);  // the root and each child, held until the session ends
    stale = *session->element_from_handle(b.hwnd);
  }
  EXPECT_EQ(w.sim->uia_live_elements(), 0u);
  // A handle outlives nothing: the next session refuses it.
  EXPECT_FALSE((*client)->open_session()->first_child(stale));

  for (int cycle = 0; cycle < 5; ++cycle) {
    now += 100ms;
    w.state.CAPTION_SCAN_REQUEST.set({b.hwnd, 50, now});
    caption_scan_step(**client, w.state, now);
    EXPECT_EQ(w.state.CAPTION_SCAN_RESULT.get().rects.size(), 300u);
    EXPECT_EQ(w.sim->uia_live_elements(), 0u) << cycle;
  }
}

TEST(CaptionScan, OnlyFreshRequestsAreAnswered) {
  TestWorld w;
  auto client = w.sim->create();
  ASSERT_TRUE(client);
  auto now = w.sim->clock().now();
  EXPECT_FALSE(caption_scan_step(**client, w.state, now));  // no request yet: the scanner may sleep
  EXPECT_FALSE(w.state.CAPTION_SCAN_RESULT.get().time);
  w.state.CAPTION_SCAN_REQUEST.set({kMain, 50, now - 1600ms});
  EXPECT_FALSE(caption_scan_step(**client, w.state, now));
  EXPECT_FALSE(w.state.CAPTION_SCAN_RESULT.get().time);
  w.state.CAPTION_SCAN_REQUEST.set({kMain, 50, now - 100ms});
  EXPECT_TRUE(caption_scan_step(**client, w.state, now));
  EXPECT_EQ(w.state.CAPTION_SCAN_RESULT.get().time, now);
  w.sim->fail_call("CUIAutomation", 1);
  EXPECT_FALSE(w.sim->create());
}

}  // namespace
}  // namespace tarnel
