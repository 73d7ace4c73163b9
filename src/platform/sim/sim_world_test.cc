/*
 * Exercises the simulated Windows desktop through its public calls: window order, scenario
 * loading, facts taken from a real display, app bars and message delivery. Each test builds its
 * own world, so nothing carries over between tests. Inside a test the order of calls matters,
 * because moves, registrations and injected failures change what later calls return. Subclass
 * callbacks append to local vectors, which are then compared with the exact deliveries expected.
 */
#include "platform/sim/sim_world.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/test_environment.h"
#include "platform/sim/sim_environment.h"

namespace tarnel::platform::sim {
namespace {

// Every window gets the same rectangle, so only the order of adding and the topmost style can
// decide its place.
SimWindow win(Hwnd h, bool topmost = false) {
  SimWindow w;
  w.hwnd = h;
  w.rect = ScreenRect{0, 0, 100, 100};
  if (topmost) w.ex_style = WS_EX_TOPMOST;
  return w;
}

TEST(SimZOrder, TopmostBandAndSetWindowPos) {
  auto world = std::make_shared<SimWorld>();
  world->add_window(win(1));
  world->add_window(win(2, true));
  world->add_window(win(3));  // a normal window stays below the topmost band
  // Listed front to back. Window 3 goes in ahead of 1, the older normal window, but stops behind
  // 2, giving 2, 3, 1.
  EXPECT_EQ(world->z_order(), (std::vector<Hwnd>{2, 3, 1}));

  // Window 2 is topmost already; the window moved last goes to the front of the band.
  ASSERT_TRUE(world->set_window_pos(1, InsertAfter::Topmost, 0));
  EXPECT_EQ(world->z_order(), (std::vector<Hwnd>{1, 2, 3}));
  ASSERT_TRUE(world->set_window_pos(1, InsertAfter::NoTopmost, 0));  // top of the normal band
  EXPECT_EQ(world->z_order(), (std::vector<Hwnd>{2, 1, 3}));
  ASSERT_TRUE(world->set_window_pos(2, InsertAfter::Bottom, 0));  // loses topmost
  EXPECT_EQ(world->z_order(), (std::vector<Hwnd>{1, 3, 2}));
  EXPECT_FALSE(*world->ex_style(2) & WS_EX_TOPMOST);

  // Arms a single failure for the named call: the next SetWindowPos uses it up, and the identical
  // one after it succeeds.
  world->fail_call("SetWindowPos", 1);
  EXPECT_FALSE(world->set_window_pos(1, InsertAfter::Topmost, 0));
  EXPECT_TRUE(world->set_window_pos(1, InsertAfter::Topmost, 0));
  EXPECT_FALSE(world->set_window_pos(99, InsertAfter::Topmost, 0));
  // Three moves, the injected failure, its retry and the unknown window 99 make six; the z_order
  // and ex_style reads add nothing to the log.
  EXPECT_EQ(world->calls().size(), 6u);  // failed calls are logged too
}

TEST(SimScenario, LoadsTheExample) {
  auto world = SimWorld::from_file(TARNEL_SOURCE_DIR "/src/platform/sim/testdata/player_in_front.json");
  ASSERT_TRUE(world) << world.error();
  // The first star unwraps the Result, the second the pointer inside it.
  auto& w = **world;
  EXPECT_EQ(w.z_order(), (std::vector<Hwnd>{16, 32, 48}));
  EXPECT_EQ(*w.class_name(32), "Chrome_WidgetWin_1");
  EXPECT_EQ(*w.dwm_extended_frame_bounds(32), (ScreenRect{0, 0, 1280, 680}));
  // The foreground window is kept apart from the z-order: 48 has it while being last in the list.
  EXPECT_EQ(w.foreground_window(), 48u);
  EXPECT_EQ(w.window_process_id(32), 4242u);
  EXPECT_EQ(w.snapshot()->front().exe_file, u"WindowsTerminal.exe");  // by pid
  EXPECT_EQ(w.pixel_at(10, 10), rgb(0xf0, 0xf0, 0xf0));
  EXPECT_EQ(w.pixel_at(1000, 10), rgb(0x1e, 0x1e, 0x1e));
  EXPECT_EQ(w.pixel_at(2000, 10), CLR_INVALID);  // off every monitor
  EXPECT_EQ(w.monitor_info(1)->work, (ScreenRect{0, 0, 1280, 680}));
  auto client = w.create();
  ASSERT_TRUE(client);
  // The session owns the element handles, so it has to outlive root and child.
  auto uia = (*client)->open_session();
  auto root = uia->element_from_handle(32);
  ASSERT_TRUE(root);
  auto child = uia->first_child(*root);
  ASSERT_TRUE(child);
  EXPECT_EQ(*uia->control_type(*child), UIA_ButtonControlTypeId);
  EXPECT_FALSE(uia->next_sibling(*child));
}

TEST(SimScenario, BadInputNamesThePlace) {
  using nlohmann::json;
  // In nlohmann's brace syntax a list made up only of pairs led by a string becomes an object, and
  // other lists become arrays, so the brace depth matters in these cases. The error text is
  // compared whole, including the index of the faulty entry.
  struct Case {
    json scenario;
    std::string error;
  } cases[] = {
      {json::array(), "scenario: expected an object"},
      {json{{"monitors", {{{"rect", {0, 0, 10}}}}}}, "monitors[0].rect: expected [left, top, right, bottom] of integers"},
      {json{{"windows", {{{"hwnd", 1}, {"rect", {0, 0, 1, 1}}, {"uia", 3}}}}}, "windows[0].uia: expected an element object"},
      {json{{"background", "red"}}, "background: expected \"#rrggbb\""},
      {json{{"cursor", {1}}}, "cursor: expected [x, y] of integers"},
  };
  for (const auto& c : cases) {
    auto r = SimWorld::from_json(c.scenario);
    // The dump tells which scenario was wrongly accepted. Stopping here also keeps error() from
    // being read on a successful result.
    ASSERT_FALSE(r) << c.scenario.dump();
    EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_FALSE(SimWorld::from_json(json{{"windows", {{{"rect", {0, 0, 1, 1}}}}}}));  // no hwnd
  auto missing = SimWorld::from_file("/nonexistent/scenario.json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "scenario /nonexistent/scenario.json: cannot be read");
}

TEST(SimScenario, EnvironmentPicksTheFile) {
  tarnel::testing::ScopedEnvironment env;
  // Cleared first so that a value inherited from the calling shell cannot select a scenario.
  env.unset(kScenarioVariable);
  auto plain = world_from_environment();
  ASSERT_TRUE(plain);
  EXPECT_EQ((*plain)->monitor_info(1)->monitor, (ScreenRect{0, 0, 1280, 720}));
  env.set(kScenarioVariable, TARNEL_SOURCE_DIR "/src/platform/sim/testdata/player_in_front.json");
  auto loaded = world_from_environment();
  ASSERT_TRUE(loaded);
  EXPECT_EQ((*loaded)->z_order().size(), 3u);
}

// A display whose answers all differ from the world's own settings, so a test can tell which
// source replied. An empty optional means the fact cannot be read; pixel() gives one outside
// column 0, which lets one fake cover both outcomes.
struct Host : HostFacts {
  std::optional<Point> cursor_pos() override { return Point{7, 8}; }
  std::optional<bool> left_button_down() override { return true; }
  std::optional<ColorRef> pixel(int32_t x, int32_t) override { return x == 0 ? std::optional(rgb(1, 2, 3)) : std::nullopt; }
  std::optional<std::vector<HostMonitor>> monitors() override {
    return std::vector<HostMonitor>{{{{0, 0, 800, 600}, {0, 0, 800, 560}, true}, 120}};
  }
  std::optional<Hwnd> own_window() override { return 0x77; }
  std::optional<ScreenRect> own_window_rect() override { return ScreenRect{100, 0, 700, 60}; }
  std::optional<bool> own_window_visible() override { return false; }
};

TEST(SimHost, TheDisplaysFactsWin) {
  auto world = std::make_shared<SimWorld>();
  world->add_monitor({{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 96, true});
  // Set only to be overridden: the cursor must read (7, 8), not (1, 1).
  world->set_cursor({1, 1});
  world->set_host(std::make_shared<Host>());
  EXPECT_EQ(*world->cursor_pos(), (Point{7, 8}));
  EXPECT_TRUE(world->async_key_down(VK_LBUTTON));
  EXPECT_EQ(world->pixel_at(0, 5), rgb(1, 2, 3));
  // The host cannot read it: unreadable, not the simulated desktop's black.
  EXPECT_EQ(world->pixel_at(5, 5), CLR_INVALID);
  std::vector<Point> points{{0, 5}, {5, 5}};
  // One unreadable point does not fail the batch; its slot holds CLR_INVALID and the results keep
  // the order of the points.
  EXPECT_EQ(world->pixels_at(points), (std::vector<ColorRef>{rgb(1, 2, 3), CLR_INVALID}));
  EXPECT_EQ(world->monitor_info(1)->monitor, (ScreenRect{0, 0, 800, 600}));
  // Our window joins the z-order, topmost, with the display's place.
  EXPECT_EQ(world->z_order().front(), 0x77u);
  EXPECT_EQ(*world->window_rect(0x77), (ScreenRect{100, 0, 700, 60}));
  // Being hidden does not take the window out of the z-order checked above.
  EXPECT_FALSE(world->is_window_visible(0x77));
  // 120 is the host monitor's value; the simulated monitor added first had 96.
  EXPECT_EQ(world->dpi_for_window(0x77), 120u);  // from its monitor
}

TEST(SimAppBar, RegisterPositionRemoveAndNotify) {
  auto world = std::make_shared<SimWorld>();
  world->add_monitor({{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, true});
  world->add_window(win(1));
  world->add_window(win(2));
  std::vector<std::pair<uint32_t, uint64_t>> got;
  // Only window 2 is watched, so the list shows what the second bar hears about the first.
  ASSERT_TRUE(world->set_window_subclass(2, 9, [&](Hwnd, uint32_t m, uint64_t wp, int64_t, const DefSubclassProc& next) {
    got.emplace_back(m, wp);
    return next();
  }));
  AppBarData a, b;
  a.hwnd = 1, b.hwnd = 2;
  a.callback_message = b.callback_message = 0x8001;
  EXPECT_EQ(world->message(ABM_NEW, a), 1u);
  EXPECT_EQ(world->message(ABM_NEW, a), 0u);  // already registered
  EXPECT_EQ(world->message(ABM_NEW, b), 1u);
  // No edge is set, so the default applies and the 40-pixel strip comes off the top of the work
  // area.
  a.rc = {0, 0, 1920, 40};
  EXPECT_EQ(world->message(ABM_SETPOS, a), 1u);
  EXPECT_EQ(world->work_area(1).top, 40);
  // Neither registration sent window 2 anything; the one entry comes from the first bar's move.
  EXPECT_EQ(got, (std::vector<std::pair<uint32_t, uint64_t>>{{0x8001, ABN_POSCHANGED}}));
  world->message(ABM_REMOVE, a);
  EXPECT_EQ(world->work_area(1).top, 0);
  // The second bar is still registered, so the 0 below cannot come from a missing registration.
  AppBarData bad = b;
  bad.cb_size = 40;
  EXPECT_EQ(world->message(ABM_SETPOS, bad), 0u);
}

TEST(SimMessages, SubclassesRunNewestFirstAndPassOnToTheWindowProcedure) {
  SimWorld world;
  world.add_window(win(1));
  world.set_default_result(0x10, 7);
  std::vector<std::string> order;
  ASSERT_TRUE(world.set_window_subclass(1, 1, [&](Hwnd, uint32_t, uint64_t, int64_t, const DefSubclassProc& next) {
    order.push_back("old");
    return next() + 1;
  }));
  ASSERT_TRUE(world.set_window_subclass(1, 2, [&](Hwnd, uint32_t m, uint64_t, int64_t, const DefSubclassProc& next) {
    order.push_back("new");
    return m == 0x11 ? int64_t(5) : next();  // 0x11 is answered here and goes no further
  }));
  // The newer subclass passes 0x10 to the older one, which gets 7 from the window procedure and
  // adds 1, making 8.
  EXPECT_EQ(world.send_message(1, 0x10, 0, 0), 8);
  EXPECT_EQ(world.send_message(1, 0x11, 0, 0), 5);
  EXPECT_EQ(order, (std::vector<std::string>{"new", "old", "new"}));
  // 0x11 is absent because the newer subclass answered it. Checked before the last send, which
  // reaches the window procedure too.
  EXPECT_EQ(world.default_proc_messages(), std::vector<std::string>{"1 0x10"});
  EXPECT_EQ(world.send_message(2, 0x10, 0, 0), 7);  // no subclass: the window procedure alone
}

TEST(SimMessages, ReentrantModeRunsTheCallersMessagesInsideTheAppBarCall) {
  auto world = std::make_shared<SimWorld>();
  world->add_monitor({{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, true});
  world->add_window(win(1));
  // True only while an app bar call is on the stack, so each recorded message shows whether it
  // arrived during the call or later.
  bool in_call = false;
  std::vector<std::string> got;
  ASSERT_TRUE(world->set_window_subclass(1, 9, [&](Hwnd, uint32_t m, uint64_t wp, int64_t, const DefSubclassProc& next) {
    got.push_back(fmt::format("{:#x} {} {}", m, wp, in_call ? "inside" : "after"));
    return next();
  }));
  AppBarData a;
  a.hwnd = 1;
  a.callback_message = 0x8001;
  a.rc = {0, 0, 1920, 40};
  in_call = true;
  world->message(ABM_NEW, a);
  in_call = false;
  EXPECT_TRUE(got.empty());  // off by default: only other bars hear of a change

  world->set_reentrant_messages(true);
  for (uint32_t msg : {ABM_SETPOS, ABM_QUERYPOS, ABM_REMOVE}) {
    in_call = true;
    world->message(msg, a);
    in_call = false;
  }
  // 0x1a is WM_SETTINGCHANGE and 47 is SPI_SETWORKAREA (0x2F). Setting the position also sends the
  // bar its own callback message, removal sends only the work area change, and ABM_QUERYPOS sends
  // nothing.
  EXPECT_EQ(got, (std::vector<std::string>{"0x1a 47 inside", "0x8001 1 inside",     // ABM_SETPOS
                                           "0x1a 47 inside"}));                       // ABM_REMOVE
}

}  // namespace
}  // namespace tarnel::platform::sim
