// The Wayland facilities against real compositors: one headless sway for
// the suite that reads it, with foot windows and swaybg backgrounds in it,
// and a headless mutter, which offers neither a window list nor copies.
#include "platform/linux/wayland/wayland_desktop.h"

#include <gtest/gtest.h>

#include <signal.h>

#include "common/utf16.h"
#include "platform/linux/proc_processes.h"
#include "platform/linux/wayland/screencopy_screen.h"
#include "platform/linux/testing/test_compositors.h"
#include "platform/linux/wayland/toplevel_foreground.h"
#include "platform/sim/sim_environment.h"
#include "tarnel/foreground.h"

namespace tarnel::platform::linux_desktop {
namespace {

using testing::TestMutter;
using testing::TestSway;

class OnHeadlessSway : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sway_ = new TestSway(); }
  static void TearDownTestSuite() {
    delete sway_;
    sway_ = nullptr;
  }
  void SetUp() override {
    if (!sway_->ok()) GTEST_SKIP() << sway_->why();
  }
  static std::unique_ptr<WaylandConnection> connect() {
    auto c = WaylandConnection::open(sway_->display());
    EXPECT_TRUE(c) << (c ? "" : c.error());
    return c ? std::move(*c) : nullptr;
  }
  static TestSway* sway_;
};
TestSway* OnHeadlessSway::sway_ = nullptr;

// The program of the foreground window as the foreground watcher reads it.
std::string foreground_program(Platform& p) {
  Hwnd fg = p.windows->foreground_window();
  if (fg == 0) return "";
  auto entry = p.processes->entry(p.windows->window_process_id(fg));
  return entry && *entry ? utf16_to_utf8((*entry)->exe_file) : "?";
}

TEST_F(OnHeadlessSway, TheForegroundProgramFollowsTheActivatedWindowAndTheWatchedOneIsKnownByItsAppId) {
  auto world = sim::default_world();
  Platform p = world->platform();
  p.processes = std::make_shared<ProcProcesses>();
  auto toplevels = std::make_shared<ToplevelForeground>(p.windows, connect(), [](const std::string& id) { return id; });
  ASSERT_EQ(toplevels->error(), "");
  p.windows = toplevels;
  p.processes = std::make_shared<ToplevelPrograms>(p.processes, toplevels);
  EXPECT_EQ(foreground_program(p), "");

  sway_->exec("foot --app-id=tarnel-one sleep infinity");
  EXPECT_TRUE(wait_until([&] { return foreground_program(p) == "tarnel-one"; })) << foreground_program(p);
  sway_->exec("foot --app-id=Spotify sleep infinity");
  EXPECT_TRUE(wait_until([&] { return foreground_program(p) == "Spotify"; })) << foreground_program(p);
  // The rule above the seam: the watched program, any letter case, no suffix.
  EXPECT_TRUE(foreground_is_watched(p));

  sway_->swaymsg({"[app_id=tarnel-one]", "focus"});
  EXPECT_TRUE(wait_until([&] { return foreground_program(p) == "tarnel-one"; })) << foreground_program(p);
  EXPECT_FALSE(foreground_is_watched(p));

  sway_->swaymsg({"[app_id=tarnel-one|Spotify]", "kill"});
  EXPECT_TRUE(wait_until([&] { return p.windows->foreground_window() == 0; }));
}

// Whether every point reads `color`.
bool all_read(Screen& screen, std::span<const Point> points, ColorRef color) {
  auto dc = screen.get_dc();
  if (!dc) return false;
  auto read = dc->get_pixels(points);
  return std::ranges::all_of(read, [&](ColorRef c) { return c == color; });
}

TEST_F(OnHeadlessSway, TheBackdropReadsWhatTheCompositorShowsAroundAShape) {
  auto screen = ScreencopyScreen::create(connect());
  ASSERT_TRUE(screen) << screen.error();
  // Around a 600 x 60 shape at the top centre, as the sampler asks, and the
  // output's far corner.
  std::vector<Point> points{{340, 65}, {640, 65}, {940, 65}, {335, 30}, {945, 30}, {1279, 719}};

  sway_->swaymsg({"output", "*", "bg", "#204080", "solid_color"});
  EXPECT_TRUE(wait_until([&] { return all_read(**screen, points, rgb(0x20, 0x40, 0x80)); }));
  sway_->swaymsg({"output", "*", "bg", "#f0e0d0", "solid_color"});
  EXPECT_TRUE(wait_until([&] { return all_read(**screen, points, rgb(0xf0, 0xe0, 0xd0)); }));

  // Off every output nothing is read, and the points on it still are.
  std::vector<Point> mixed{{-5, 10}, {1280, 10}, {10, 10}};
  auto read = (*screen)->get_dc()->get_pixels(mixed);
  EXPECT_EQ(read, (std::vector<ColorRef>{CLR_INVALID, CLR_INVALID, rgb(0xf0, 0xe0, 0xd0)}));
}

TEST_F(OnHeadlessSway, OnAScaledOutputEachLogicalPointReadsItsOwnPixels) {
  auto screen = ScreencopyScreen::create(connect());
  ASSERT_TRUE(screen) << screen.error();
  // A background red on its left half and blue on its right, on an output
  // of 640 x 360 logical pixels: one region over both halves holds twice as
  // many pixels each way.
  std::string picture = sway_->folder() + "/halves.png";
  ASSERT_EQ(output_of("/usr/bin/convert -size 640x720 xc:'#ff0000' -size 640x720 xc:'#0000ff' +append '" + picture +
                      "' && echo made"),
            "made");
  sway_->swaymsg({"output", "HEADLESS-1", "scale", "2", "bg", picture, "stretch"});
  std::vector<Point> left{{10, 10}, {300, 200}, {319, 359}}, right{{320, 10}, {500, 200}, {639, 359}};
  std::vector<Point> both = left;
  both.insert(both.end(), right.begin(), right.end());
  EXPECT_TRUE(wait_until([&] {
    auto dc = (*screen)->get_dc();
    if (!dc) return false;
    auto read = dc->get_pixels(both);
    return std::ranges::all_of(std::span(read).first(3), [](ColorRef c) { return c == rgb(255, 0, 0); }) &&
           std::ranges::all_of(std::span(read).last(3), [](ColorRef c) { return c == rgb(0, 0, 255); });
  }));
  // Past the logical output nothing is read.
  EXPECT_EQ((*screen)->get_dc()->get_pixel(640, 10), CLR_INVALID);
  sway_->swaymsg({"output", "HEADLESS-1", "scale", "1"});
}

TEST_F(OnHeadlessSway, TheStartUpLineNamesWhatTheCompositorServes) {
  auto world = sim::default_world();
  Platform p = world->platform();
  std::vector<FacilityState> states{{"file drags", true, "X11 XDND selection, XFixes"}};
  adopt_wayland_desktop(p, states, sway_->display());
  std::string line = describe(states);
  EXPECT_NE(line.find("wayland (" + sway_->display() +
                      ": zwlr_layer_shell_v1, zwlr_foreign_toplevel_manager_v1, zwlr_screencopy_manager_v1)"),
            std::string::npos)
      << line;
  EXPECT_NE(line.find("foreground program (Wayland zwlr_foreign_toplevel_manager_v1"), std::string::npos) << line;
  EXPECT_NE(line.find("backdrop (Wayland zwlr_screencopy_manager_v1)"), std::string::npos) << line;
  EXPECT_NE(line.find("file drags (X11 XDND selection, XFixes; X11 programs only, drags from Wayland programs are "
                      "seen only as they enter the tarnel)"),
            std::string::npos)
      << line;
  EXPECT_NE(p.screen->get_dc(), nullptr);
}

// After the scaled output's test: it leaves the second output in place.
TEST_F(OnHeadlessSway, AnOutputThatComesIsReadWithTheOthers) {
  auto screen = ScreencopyScreen::create(connect());
  ASSERT_TRUE(screen) << screen.error();
  ColorRef color = rgb(0x30, 0x50, 0x70);
  sway_->swaymsg({"output", "*", "bg", "#305070", "solid_color"});
  // A second output, placed right of the first.
  sway_->swaymsg({"create_output"});
  std::vector<Point> points{{10, 10}, {1290, 10}};
  auto read = [&] {
    auto dc = (*screen)->get_dc();
    return dc ? dc->get_pixels(points) : std::vector<ColorRef>{};
  };
  EXPECT_TRUE(wait_until([&] { return read() == std::vector<ColorRef>{color, color}; }));
}

// Last: the compositor is stopped for a while.
TEST_F(OnHeadlessSway, ACompositorThatStopsAnsweringIsDroppedAndItsScreenReadsAsNone) {
  auto screen = ScreencopyScreen::create(connect());
  ASSERT_TRUE(screen) << screen.error();
  sway_->signal(SIGSTOP);
  ASSERT_TRUE(wait_until([] { return sway_->stopped(); }));
  // A connection's first listing waits for its limit.
  EXPECT_FALSE(WaylandConnection::open(sway_->display()));
  auto dc = (*screen)->get_dc();
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(dc->get_pixel(10, 10), CLR_INVALID);
  EXPECT_EQ((*screen)->get_dc(), nullptr);
  EXPECT_NE((*screen)->error().find("did not answer"), std::string::npos) << (*screen)->error();
  sway_->signal(SIGCONT);
}

TEST(OnHeadlessMutter, NeitherForegroundProgramNorBackdropAndTheScreenReadsAsNone) {
  TestMutter mutter;
  if (!mutter.ok()) GTEST_SKIP() << mutter.why();
  auto world = sim::default_world();
  Platform p = world->platform();
  // What the X11 path found through XWayland, which sees X11 windows only.
  std::vector<FacilityState> states{{"foreground program", true, "X11 _NET_ACTIVE_WINDOW, /proc"}};
  adopt_wayland_desktop(p, states, mutter.display());

  EXPECT_EQ(describe(states),
            "real: wayland (" + mutter.display() +
                "); absent: foreground program (the compositor offers no zwlr_foreign_toplevel_manager_v1), "
                "backdrop (the compositor offers no zwlr_screencopy_manager_v1: nothing behind the tarnel can be "
                "seen), file drags (drags from Wayland programs are seen only as they enter the tarnel)");
  EXPECT_EQ(p.windows->foreground_window(), 0u);
  EXPECT_EQ(p.screen->get_dc(), nullptr);
}

}  // namespace
}  // namespace tarnel::platform::linux_desktop
