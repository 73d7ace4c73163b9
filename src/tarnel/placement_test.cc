#include "tarnel/placement.h"

#include <gtest/gtest.h>

#include "tarnel/commands.h"
#include "tarnel/services.h"
#include "tarnel/test_world.h"

namespace tarnel {
namespace {

using shell::Monitor;
using shell::PhysicalPosition;
using shell::PhysicalSize;
using testing::TestWorld;

Monitor monitor(int32_t x, int32_t y, uint32_t w, uint32_t h, double s) {
  return Monitor{"m", {x, y}, {w, h}, {{x, y}, {w, h}}, s};
}

TEST(TarnelRect, CentresOnMonitorsAnywhere) {
  struct Case {
    Monitor m;
    double height;
    PhysicalPosition pos;
    PhysicalSize size;
  } cases[] = {
      {monitor(0, 0, 1920, 1080, 1.0), 60, {660, 0}, {600, 60}},
      {monitor(0, 0, 1920, 1080, 1.5), 72.4, {510, 0}, {900, 109}},  // round(108.6)
      {monitor(0, 0, 800, 600, 1.5), 60, {-50, 0}, {900, 90}},       // narrower than the window
      {monitor(-1920, 0, 1920, 1080, 1.0), 60, {-1260, 0}, {600, 60}},  // left of the primary
      {monitor(0, -1440, 2560, 1440, 1.25), 60, {905, -1440}, {750, 75}},  // above the primary
      {monitor(0, 0, 1366, 768, 1.0), 60, {383, 0}, {600, 60}},  // odd difference truncates
  };
  for (const auto& c : cases) {
    auto r = tarnel_rect_on(c.m, c.height);
    EXPECT_EQ(r.position, c.pos) << c.m.position.x << "," << c.m.position.y << " s=" << c.m.scale_factor;
    EXPECT_EQ(r.size, c.size) << c.m.scale_factor;
  }
}

TEST(TarnelPlacement, SetHeightClampsAndPlacesOnTheCallingWindow) {
  TestWorld w;
  struct Case {
    double asked;
    uint32_t height;
  } cases[] = {{20, 40}, {1000, 600}, {72.4, 72}, {40, 40}};
  for (const auto& c : cases) {
    ASSERT_TRUE(tarnel_set_height(w.app, *w.main, c.asked));
    EXPECT_EQ(w.main->state().size, (PhysicalSize{600, c.height})) << c.asked;
    EXPECT_EQ(w.main->state().position, (PhysicalPosition{660, 0}));
  }
  EXPECT_DOUBLE_EQ(w.state.tarnel_height(), 40);  // the clamped value is remembered
}

TEST(TarnelPlacement, ApplySetsPositionSizePosition) {
  TestWorld w;
  w.app.set_monitors({monitor(0, 0, 1920, 1080, 1.5)});
  w.main->clear_ops();
  ASSERT_TRUE(apply_tarnel_geometry(w.app, *w.main, 72.4));
  EXPECT_EQ(w.main->ops(), (std::vector<std::string>{"set_position_physical 510,0", "set_size_physical 900x109",
                                                     "set_position_physical 510,0"}));
}

TEST(TarnelPlacement, NoMonitorIsAnError) {
  TestWorld w;
  w.app.set_monitors({}, std::nullopt);
  auto r = tarnel_set_height(w.app, *w.main, 100);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Monitor tidak ditemukan");
  EXPECT_DOUBLE_EQ(w.state.tarnel_height(), 100);  // stored before the target is computed
}

TEST(TarnelPlacement, WindowErrorStopsPartWay) {
  TestWorld w;
  w.main->set_error("window not found");
  auto r = apply_tarnel_geometry(w.app, *w.main, 60);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "window not found");
}

TEST(TarnelKeeper, DriftOfTwoStaysThreeReapplies) {
  TestWorld w;
  KeeperMemory memory;
  ASSERT_TRUE(apply_tarnel_geometry(w.app, *w.main, 80));
  w.main->edit([](auto& s) { s.position = {662, 2}; s.size = {600, 70}; });
  placement_keeper_step(w.app, true, false, memory);
  EXPECT_EQ(w.main->state().position, (PhysicalPosition{662, 2}));
  EXPECT_TRUE(w.log.empty());

  w.main->edit([](auto& s) { s.position = {663, 0}; });
  placement_keeper_step(w.app, true, false, memory);
  EXPECT_EQ(w.main->state().position, (PhysicalPosition{660, 0}));
  EXPECT_EQ(w.main->state().size, (PhysicalSize{600, 80}));  // back to the page's height too
  ASSERT_EQ(w.log.size(), 1u);
  EXPECT_EQ(w.log[0], "Tarnel bergeser: PhysicalPosition { x: 663, y: 0 } -> PhysicalPosition { x: 660, y: 0 }");
}

TEST(TarnelKeeper, ChangesNothingWhileHiddenDisabledOrPaused) {
  TestWorld w;
  w.main->edit([](auto& s) { s.position = {100, 100}; });
  w.main->clear_ops();
  KeeperMemory memory;
  placement_keeper_step(w.app, false, false, memory);
  placement_keeper_step(w.app, true, true, memory);
  w.main->edit([](auto& s) { s.visible = false; });
  placement_keeper_step(w.app, true, false, memory);
  EXPECT_TRUE(w.main->ops().empty());
  EXPECT_EQ(w.main->state().position, (PhysicalPosition{100, 100}));
}

// A floating window on a tiling compositor: the window manager puts it back
// after every move. The keeper tries once, sees the same drift come back,
// and leaves the window alone until it moves or its target changes.
TEST(TarnelKeeper, AMoveTheWindowManagerRefusesIsNotRetriedUntilSomethingChanges) {
  TestWorld w;
  KeeperMemory memory;
  w.main->edit([](auto& s) {
    s.position = {660, 508};
    s.moves_refused = true;
  });
  w.main->clear_ops();
  for (int cycle = 0; cycle < 50; ++cycle) placement_keeper_step(w.app, true, false, memory);
  const std::string moved = "Tarnel bergeser: PhysicalPosition { x: 660, y: 508 } -> PhysicalPosition { x: 660, y: 0 }";
  EXPECT_EQ(w.log, (std::vector<std::string>{
                       moved, moved, moved,
                       "Pemindahan tarnel ditolak: tetap di PhysicalPosition { x: 660, y: 508 } sampai ada perubahan"}));
  EXPECT_EQ(w.main->ops().size(), 3u * 3u);  // position, size, position: three times

  // A new height is a new target: tried again as often.
  w.log.clear();
  w.state.set_tarnel_height(80);
  for (int cycle = 0; cycle < 50; ++cycle) placement_keeper_step(w.app, true, false, memory);
  EXPECT_EQ(w.log.size(), 4u);

  // The window moved (the user, or the manager let go of it): corrected.
  w.log.clear();
  w.main->edit([](auto& s) {
    s.position = {100, 300};
    s.moves_refused = false;
  });
  for (int cycle = 0; cycle < 50; ++cycle) placement_keeper_step(w.app, true, false, memory);
  EXPECT_EQ(w.main->state().position, (PhysicalPosition{660, 0}));
  ASSERT_EQ(w.log.size(), 1u);
  EXPECT_TRUE(w.log[0].starts_with("Tarnel bergeser: PhysicalPosition { x: 100, y: 300 }"));
}

// A window manager that carries the move out only after the next cycle has
// looked is not a refusal: the keeper is quiet once the window is in place,
// and corrects the next drift as before.
TEST(TarnelKeeper, ALateMoveIsNoRefusal) {
  TestWorld w;
  KeeperMemory memory;
  w.main->edit([](auto& s) {
    s.position = {660, 508};
    s.moves_refused = true;
  });
  for (int cycle = 0; cycle < 5; ++cycle) placement_keeper_step(w.app, true, false, memory);  // taken as refused
  w.main->edit([](auto& s) {
    s.position = {660, 0};  // the move lands late
    s.moves_refused = false;
  });
  placement_keeper_step(w.app, true, false, memory);
  w.log.clear();
  w.main->edit([](auto& s) { s.position = {660, 508}; });
  placement_keeper_step(w.app, true, false, memory);
  EXPECT_EQ(w.main->state().position, (PhysicalPosition{660, 0}));
  EXPECT_EQ(w.log.size(), 1u);
}

TEST(TarnelServices, ShowTarnelRespectsPauseAndEnable) {
  TestWorld w;
  w.main->edit([](auto& s) { s.visible = false; s.position = {0, 300}; });
  w.state.TARNEL_PAUSED = true;
  show_tarnel(w.app);
  EXPECT_FALSE(w.main->state().visible);

  w.state.TARNEL_PAUSED = false;
  w.flags->TARNEL_ENABLED = false;
  set_tarnel_visible(w.app, true);
  EXPECT_FALSE(w.main->state().visible);

  w.flags->TARNEL_ENABLED = true;
  set_tarnel_visible(w.app, true);
  auto s = w.main->state();
  EXPECT_TRUE(s.visible);
  EXPECT_TRUE(s.always_on_top);
  EXPECT_EQ(s.position, (PhysicalPosition{660, 0}));  // re-centred first

  set_tarnel_visible(w.app, false);
  EXPECT_FALSE(w.main->state().visible);
}

TEST(TarnelServices, ReapplyKeepsTheCurrentHeight) {
  TestWorld w(144);
  w.main->edit([](auto& s) { s.size = {900, 90}; s.position = {0, 40}; });
  ASSERT_TRUE(settings_recenter(w.app));
  EXPECT_DOUBLE_EQ(w.state.tarnel_height(), 60);
  EXPECT_EQ(w.main->state().position, (PhysicalPosition{510, 0}));
  EXPECT_EQ(w.main->state().size, (PhysicalSize{900, 90}));
}

TEST(TarnelServices, ReapplyFailureIsLogged) {
  TestWorld w;
  w.app.set_monitors({}, std::nullopt);
  reapply_tarnel_geometry(w.app);
  ASSERT_EQ(w.log.size(), 1u);
  EXPECT_EQ(w.log[0], "Gagal memusatkan tarnel: Monitor tidak ditemukan");
}

TEST(TarnelCommands, FocusIgnoresErrors) {
  TestWorld w;
  w.main->set_error("gone");
  EXPECT_TRUE(tarnel_focus(w.app, *w.main));
}

}  // namespace
}  // namespace tarnel
