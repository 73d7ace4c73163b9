#include "radial/watcher.h"

#include <gtest/gtest.h>

#include "radial/window.h"
#include "settings/live_settings.h"
#include "tarnel/rest.h"
#include "tarnel/test_world.h"

namespace tarnel::radial {
namespace {

using platform::Point;
using shell::fake::PageMessage;

constexpr platform::Hwnd kDesktop = 0x10, kDesktopView = 0x11, kOther = 0x20, kOtherView = 0x21, kFolder = 0x30,
                         kFolderView = 0x31;

// The desktop (its icon view covering the left half of the screen), a folder
// window with an item view, and another program holding a list view.
struct Bench : testing::TestWorld {
  std::shared_ptr<shell::fake::FakeWindow> radial;
  int requests = 0;
  std::vector<std::string> lines;
  RadialWatcher watcher;

  explicit Bench(std::string style = "radial", uint32_t dpi = 96)
      : TestWorld(dpi), watcher(app, *p, state, [this] { ++requests; }, sim->clock().now()) {
    Settings s;
    s.tarnelEnabled = true;
    s.fileDrop = true;
    s.fileMenuStyle = style;
    settings = register_settings_state(app.state(), s);
    sim->add_window({.hwnd = kDesktop, .class_name = "Progman", .rect = platform::ScreenRect{0, 0, 1920, 1080}});
    add_child(kDesktopView, kDesktop, "SysListView32", {0, 0, 960, 1080});
    sim->add_window({.hwnd = kOther, .class_name = "Notepad", .rect = platform::ScreenRect{1000, 100, 1400, 500}});
    add_child(kOtherView, kOther, "SysListView32", {1000, 100, 1400, 500});
    sim->add_window({.hwnd = kFolder, .class_name = "CabinetWClass", .rect = platform::ScreenRect{1000, 600, 1900, 1000}});
    add_child(kFolderView, kFolder, "DirectUIHWND", {1200, 650, 1900, 1000});
    radial = app.add_window("radial");
    watcher.log = [this](const std::string& line) { lines.push_back(line); };
  }

  void add_child(platform::Hwnd h, platform::Hwnd parent, std::string cls, platform::ScreenRect r) {
    platform::sim::SimWindow w{.hwnd = h, .class_name = std::move(cls), .rect = r};
    w.parent = parent;
    sim->add_window(w);
  }

  void tick() {
    sim->clock().advance(kTickWait);
    watcher.tick(sim->clock().now());
  }
  void run(std::chrono::milliseconds d) {
    for (auto t = std::chrono::milliseconds(0); t < d; t += kTickWait) tick();
  }
  void at(Point p) {
    sim->set_cursor(p);
    tick();
  }
  void press(Point p) {
    sim->set_cursor(p);
    sim->set_left_button(true);
    tick();
  }
  void up() {
    sim->set_left_button(false);
    tick();
  }
  // Press at `from` and move by (dx, dy) in one step.
  void drag(Point from, int dx, int dy) {
    press(from);
    at({from.x + dx, from.y + dy});
  }
  std::vector<std::string> events() {
    std::vector<std::string> out;
    for (auto& m : app.emitted())
      if (m.label == "radial") out.push_back(m.event + " " + m.json);
    app.clear_page_messages();
    return out;
  }
  bool ignoring() { return radial->state().ignore_cursor; }
  std::shared_ptr<SettingsState> settings;
};

TEST(RadialWatcher, ModeFollowsSettingsAndTilesDoNothing) {
  Bench b("tiles");
  b.run(std::chrono::milliseconds(200));
  b.drag({400, 500}, 40, 0);
  EXPECT_FALSE(b.state.RADIAL_MODE_ACTIVE.load());
  EXPECT_EQ(b.requests, 0);
  EXPECT_TRUE(b.events().empty());

  // Switched to radial in settings: active within one refresh.
  auto s = b.settings->snapshot();
  s.fileMenuStyle = "radial";
  b.settings->replace(s);
  b.up();
  b.run(std::chrono::milliseconds(160));
  EXPECT_TRUE(b.state.RADIAL_MODE_ACTIVE.load());
  b.drag({400, 500}, 40, 0);
  EXPECT_EQ(b.events().size(), 1u);
}

// The thread rests between gestures: a press wakes it, and it stays awake
// until the ring is parked again.
TEST(RadialWatcher, RestsUntilAPressAndAgainOnceTheRingIsParked) {
  Bench b;
  watch_input_for_rest(b.state, *b.p);
  b.run(std::chrono::milliseconds(200));
  EXPECT_TRUE(b.watcher.at_rest());

  uint64_t seen = b.state.REST_WAKE.generation();
  b.sim->set_cursor({400, 500});
  b.sim->set_left_button(true);
  EXPECT_NE(b.state.REST_WAKE.generation(), seen);  // the press wakes it
  b.tick();
  EXPECT_FALSE(b.watcher.at_rest());
  b.at({440, 500});
  ASSERT_EQ(b.events().size(), 1u);  // radial-start
  EXPECT_FALSE(b.watcher.at_rest());
  b.up();
  EXPECT_FALSE(b.watcher.at_rest());  // the ring is still shown
  b.run(kParkDelay + kTickWait);
  EXPECT_TRUE(b.watcher.at_rest());

  // A press that starts nothing is followed to its release, then rest.
  b.press({1100, 200});
  EXPECT_FALSE(b.watcher.at_rest());
  b.up();
  EXPECT_TRUE(b.watcher.at_rest());
}

TEST(RadialWatcher, OffStyleRests) {
  Bench b("tiles");
  b.press({400, 500});
  EXPECT_TRUE(b.watcher.at_rest());
}

TEST(RadialWatcher, OnlyDragsFromTheDesktopOrAFolderViewStart) {
  struct Case {
    const char* what;
    Point from;
    int dx;
    bool starts;
  };
  const Case cases[] = {
      {"desktop icon view", {400, 500}, 14, true},
      {"folder item view", {1500, 800}, 0, true},
      {"under 14 px", {400, 500}, 13, false},
      {"list view in another program", {1100, 200}, 30, false},
      {"folder window outside its item view", {1100, 800}, 30, false},
      {"our own tarnel", {960, 20}, 30, false},
  };
  for (const auto& c : cases) {
    Bench b;
    b.run(std::chrono::milliseconds(16));
    b.press(c.from);
    b.at({c.from.x + c.dx, c.from.y + (c.dx == 0 ? -20 : 0)});
    auto ev = b.events();
    EXPECT_EQ(!ev.empty() && ev[0].starts_with("radial-start"), c.starts) << c.what;
    EXPECT_EQ(b.watcher.state().armed, !c.starts && std::string(c.what) == "under 14 px") << c.what;
  }
}

TEST(RadialWatcher, DragRaisesTheWindowOverTheMonitorAndPlacesTheRingAhead) {
  Bench b;
  b.run(std::chrono::milliseconds(16));
  b.radial->clear_ops();
  b.drag({400, 500}, 30, 40);  // d = 50: 216 px along (0.6, 0.8)
  EXPECT_EQ(b.radial->ops(), (std::vector<std::string>{"set_ignore_cursor_events 1", "set_position_physical 0,0",
                                                       "set_size_physical 1920x1080", "set_always_on_top 1", "show",
                                                       "set_ignore_cursor_events 0"}));
  EXPECT_EQ(b.events(), std::vector<std::string>{"radial-start [559.6,712.8]"});
  EXPECT_EQ(b.lines, std::vector<std::string>{"[radial] overlay aktif di (430, 540)"});
  EXPECT_FALSE(b.ignoring());
}

TEST(RadialWatcher, AnchorStaysInsideTheMonitorMargins) {
  struct Case {
    const char* what;
    shell::Monitor monitor;
    Point from;
    int dx, dy;
    const char* start;
  };
  const Case cases[] = {
      // Ahead would leave the shrunk rectangle: the cursor clamped instead.
      {"near the left edge", {"m", {0, 0}, {1920, 1080}, {}, 1.0}, {40, 500}, -20, 0, "radial-start [168,500]"},
      {"near the bottom", {"m", {0, 0}, {1920, 1080}, {}, 1.0}, {400, 1060}, 0, 20, "radial-start [400,912]"},
      // Narrower and lower than 336 px: the low bound wins.
      {"small monitor", {"m", {0, 0}, {300, 300}, {}, 1.0}, {100, 100}, 20, 0, "radial-start [168,168]"},
      // Payload in logical px from the monitor's corner.
      {"scaled monitor off the origin", {"m", {1920, 0}, {1920, 1080}, {}, 1.5}, {2380, 540}, 20, 0,
       "radial-start [536,360]"},
  };
  for (const auto& c : cases) {
    Bench b;
    b.app.set_monitors({c.monitor});
    b.sim->add_window({.hwnd = 0x40, .class_name = "WorkerW", .rect = platform::ScreenRect{-4000, -4000, 8000, 8000}});
    b.add_child(0x41, 0x40, "SysListView32", {-4000, -4000, 8000, 8000});
    b.run(std::chrono::milliseconds(16));
    b.drag(c.from, c.dx, c.dy);
    auto ev = b.events();
    ASSERT_FALSE(ev.empty()) << c.what;
    EXPECT_EQ(ev[0], c.start) << c.what;
  }
}

TEST(RadialWatcher, RingTrailsTheCursorAndAnchorsAreRateLimitedThenFlushed) {
  Bench b;
  b.run(std::chrono::milliseconds(16));
  b.drag({400, 500}, 20, 0);  // anchor 216 ahead at (636, 500): not inside yet
  EXPECT_EQ(b.events(), std::vector<std::string>{"radial-start [636,500]"});
  // Far to the left: the ring trails 306 px behind, held back inside 14 ms...
  b.at({100, 500});
  EXPECT_EQ(b.watcher.state().anchor, (Vec{406, 500}));
  EXPECT_TRUE(b.events().empty());
  // ...and sent on the next tick.
  b.at({100, 500});
  EXPECT_EQ(b.events(), std::vector<std::string>{"radial-anchor [406,500]"});
  // Once inside, it trails only 250 px, clamped 168 px from the edge.
  b.at({300, 500});
  b.at({0, 500});
  EXPECT_EQ(b.events(), std::vector<std::string>{"radial-anchor [250,500]"});
  b.at({-100, 500});
  EXPECT_EQ(b.watcher.state().anchor, (Vec{168, 500}));
  EXPECT_TRUE(b.events().empty());
  // The held anchor goes out at the release, before it.
  b.up();
  EXPECT_EQ(b.events(), (std::vector<std::string>{"radial-anchor [168,500]", "radial-release false"}));
}

TEST(RadialWatcher, NeverInsideTrailsFurther) {
  Bench b;
  b.run(std::chrono::milliseconds(16));
  b.drag({900, 500}, 0, -20);  // anchor at (900, 264), 216 ahead: outside
  EXPECT_FALSE(b.watcher.state().everInside);
  b.at({900, 900});
  EXPECT_EQ(b.watcher.state().anchor, (Vec{900, 594}));  // 306 behind
}

TEST(RadialWatcher, MouseInputFollowsInsideAfterTheGrace) {
  Bench b;
  b.run(std::chrono::milliseconds(16));
  b.drag({900, 500}, 0, -20);  // cursor outside the ring
  EXPECT_FALSE(b.ignoring());  // the grace
  b.run(std::chrono::milliseconds(600));
  EXPECT_TRUE(b.ignoring());
  b.at({900, 350});  // inside
  EXPECT_FALSE(b.ignoring());
  // The page keeping a menu drops the grace at once.
  Bench k;
  k.run(std::chrono::milliseconds(16));
  k.state.RADIAL_KEEP = true;
  k.drag({900, 500}, 0, -20);
  EXPECT_TRUE(k.ignoring());
}

TEST(RadialWatcher, ReleaseThenParkUnlessKept) {
  Bench b;
  b.run(std::chrono::milliseconds(16));
  b.drag({400, 500}, 20, 0);
  b.run(std::chrono::milliseconds(700));
  b.at({2000, 2000});  // outside the monitor, the ring trails
  b.events();
  b.up();
  EXPECT_EQ(b.events().back(), "radial-release false");
  b.radial->clear_ops();
  b.run(std::chrono::milliseconds(440));
  EXPECT_TRUE(b.radial->ops().empty());
  b.run(std::chrono::milliseconds(16));
  EXPECT_EQ(b.radial->ops(), (std::vector<std::string>{"set_ignore_cursor_events 1", "set_size_physical 32x32",
                                                       "set_position_physical 0,0"}));
  EXPECT_FALSE(b.watcher.state().shown);
}

TEST(RadialWatcher, ReleaseInsideTakesInputAndAKeptMenuBlocksNewDrags) {
  Bench b;
  b.run(std::chrono::milliseconds(16));
  b.drag({900, 500}, 0, -20);
  b.run(std::chrono::milliseconds(600));
  ASSERT_TRUE(b.ignoring());
  b.at({900, 300});
  b.state.RADIAL_KEEP = true;
  b.up();
  EXPECT_EQ(b.events().back(), "radial-release true");
  EXPECT_FALSE(b.ignoring());

  // Kept: presses start nothing and nothing parks.
  b.drag({400, 500}, 60, 0);
  b.up();
  b.run(std::chrono::milliseconds(1000));
  EXPECT_TRUE(b.events().empty());
  EXPECT_TRUE(b.watcher.state().shown);

  // The page lets go: parked at the next button-up tick, RADIAL_KEEP cleared.
  b.state.RADIAL_KEEP = false;
  b.tick();
  EXPECT_FALSE(b.watcher.state().shown);
  EXPECT_TRUE(b.ignoring());
  EXPECT_EQ(b.radial->state().size, (shell::PhysicalSize{32, 32}));
}

TEST(RadialWatcher, SwitchingAwayMidDragParksWithoutRelease) {
  Bench b;
  b.run(std::chrono::milliseconds(16));
  b.drag({400, 500}, 20, 0);
  b.events();
  auto s = b.settings->snapshot();
  s.fileMenuStyle = "tiles";
  b.settings->replace(s);
  b.run(std::chrono::milliseconds(150));
  EXPECT_FALSE(b.watcher.state().shown);
  EXPECT_FALSE(b.state.RADIAL_MODE_ACTIVE.load());
  b.up();
  EXPECT_TRUE(b.events().empty());
  EXPECT_EQ(b.radial->state().size, (shell::PhysicalSize{32, 32}));
}

TEST(RadialWatcher, WindowIsAskedForOnceAndAgainWhenItIsGone) {
  Bench b;
  b.radial->close();  // no window yet
  b.run(std::chrono::milliseconds(1000));
  EXPECT_EQ(b.requests, 1);  // one pending creation
  // A drag meanwhile is dropped with a message.
  b.drag({400, 500}, 30, 0);
  b.up();
  EXPECT_EQ(b.lines, std::vector<std::string>{"[radial] drag terdeteksi tapi jendela belum siap"});
  EXPECT_TRUE(b.events().empty());

  // The creation failed: asked again at the next refresh.
  b.state.RADIAL_WINDOW_CREATING = false;
  b.run(std::chrono::milliseconds(160));
  EXPECT_EQ(b.requests, 2);

  // Built, then destroyed later: created again instead of staying dead.
  create_radial_window(b.app, b.state);
  b.run(std::chrono::milliseconds(160));
  EXPECT_EQ(b.requests, 2);
  b.app.window("radial")->close();
  b.run(std::chrono::milliseconds(160));
  EXPECT_EQ(b.requests, 3);
}

TEST(RadialWatcher, AWindowWhosePageEndedIsReplaced) {
  Bench b;
  b.run(std::chrono::milliseconds(160));
  // Its page dies with a menu kept open, the window raised over the monitor:
  // at the next refresh the window is closed and nothing is kept.
  b.drag({400, 500}, 30, 0);
  b.up();
  b.state.RADIAL_KEEP = true;
  b.radial->clear_ops();
  b.radial->edit([](auto& s) { s.page_ended = true; });
  b.run(std::chrono::milliseconds(160));
  EXPECT_EQ(b.radial->ops(), std::vector<std::string>{"close"});
  EXPECT_FALSE(b.state.RADIAL_KEEP.load());
  EXPECT_FALSE(b.watcher.state().shown);
  // Gone: a new one is asked for once, built, and the next drag raises it.
  b.run(std::chrono::milliseconds(500));
  EXPECT_EQ(b.requests, 1);
  create_radial_window(b.app, b.state);
  auto fresh = b.app.fake_window("radial");
  EXPECT_FALSE(fresh->config().reload_on_crash);
  b.run(std::chrono::milliseconds(160));
  b.events();
  b.drag({400, 500}, 30, 0);
  b.up();
  EXPECT_EQ(b.events().size(), 2u);  // start and release
  b.run(std::chrono::milliseconds(500));

  // It dies again while parked, and a drag comes before the next refresh:
  // that drag raises nothing and the window is replaced all the same.
  do b.tick();
  while (b.watcher.state().lastSettingsRead != b.sim->clock().now());
  fresh->edit([](auto& s) { s.page_ended = true; });
  b.drag({400, 500}, 30, 0);
  b.up();
  EXPECT_TRUE(b.events().empty());
  EXPECT_TRUE(fresh->state().closed);
  b.run(std::chrono::milliseconds(160));
  EXPECT_EQ(b.requests, 2);
  EXPECT_EQ(b.lines, (std::vector<std::string>{"[radial] overlay aktif di (430, 500)",
                                                "[radial] halaman jendela berhenti; jendela dibuat ulang",
                                                "[radial] overlay aktif di (430, 500)",
                                                "[radial] halaman jendela berhenti; jendela dibuat ulang",
                                                "[radial] drag terdeteksi tapi jendela belum siap"}));
}

TEST(RadialWindow, BuiltOnceTransparentUnfocusedAndParked) {
  testing::TestWorld w;
  w.state.RADIAL_WINDOW_CREATING = true;
  create_radial_window(w.app, w.state);
  create_radial_window(w.app, w.state);
  auto configs = w.app.created_windows();
  ASSERT_EQ(configs.size(), 1u);
  const auto& c = configs[0];
  EXPECT_EQ(c.label, "radial");
  EXPECT_EQ(c.title, "Solvo Tarnel Radial");
  EXPECT_TRUE(c.transparent && c.always_on_top && c.skip_taskbar);
  EXPECT_FALSE(c.decorations || c.focus || c.focusable || c.shadow);
  EXPECT_EQ(c.width, 32);
  EXPECT_TRUE(w.app.fake_window("radial")->state().ignore_cursor);
  EXPECT_TRUE(w.state.RADIAL_WINDOW_CREATING.load());

  // A failed build clears the flag so that the watcher asks again.
  testing::TestWorld f;
  f.state.RADIAL_WINDOW_CREATING = true;
  f.app.set_create_window_error("no display");
  create_radial_window(f.app, f.state);
  EXPECT_FALSE(f.state.RADIAL_WINDOW_CREATING.load());
}

TEST(RadialPoint, ShortestNumbersAndNullForNonFinite) {
  RadialGeometry g{1.25, 100, 0, 800, 600};
  EXPECT_EQ(radial_point_json({101, 1}, g), "[0.8,0.8]");
  EXPECT_EQ(radial_point_json({}, g), "[null,null]");
}

// Where the desktop announces file drags (X11), a press anywhere becomes a
// drag once a program takes the drag with files; the distance still counts
// from the press, and a press that drags nothing stays quiet.
struct AnnouncedDrags : platform::FileDrags {
  bool announce = false;
  bool watched = false;
  int caught_up = 0;
  std::vector<bool> asked;  // new_press of every question
  bool files_dragged(bool new_press) override {
    asked.push_back(new_press);
    return watched && announce;
  }
  void watch(bool on) override { watched = on; }
  void catch_up() override { caught_up += watched; }
};

TEST(RadialWatcher, AnAnnouncedFileDragStartsFromAnyWindow) {
  Bench b;
  auto drags = std::make_shared<AnnouncedDrags>();
  b.p->file_drags = drags;
  b.run(std::chrono::milliseconds(200));
  // Watched while the radial style is on, and read at every tick.
  EXPECT_TRUE(drags->watched);
  EXPECT_GT(drags->caught_up, 0);

  b.press({1100, 200});  // another program's list view
  b.at({1110, 200});
  EXPECT_EQ(drags->asked, (std::vector<bool>{true, false}));
  EXPECT_TRUE(b.events().empty());
  drags->announce = true;
  b.at({1112, 200});  // 12 px from the press: armed, not yet a drag
  EXPECT_TRUE(b.events().empty());
  EXPECT_EQ(drags->asked.size(), 3u);
  b.at({1114, 200});  // 14 px
  auto events = b.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].starts_with("radial-start")) << events[0];
  EXPECT_EQ(drags->asked.size(), 3u);  // not asked again once armed
  b.up();

  // Nothing announced during a press: no ring however far it goes.
  drags->announce = false;
  b.run(kParkDelay + kTickWait);
  b.events();
  b.drag({1100, 300}, 80, 0);
  EXPECT_TRUE(b.events().empty());
}

}  // namespace
}  // namespace tarnel::radial
