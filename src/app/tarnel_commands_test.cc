/*
 * Calls the tarnel commands through the router against one fake window, then checks both the reply
 * and the window or shared state it changed. No runtime is passed to the caller because these
 * commands answer inline. The fixture fixes a 1920-pixel-wide monitor at scale 1.5, and the
 * expected sizes and positions follow from it.
 */
#include "app/tarnel_commands.h"

#include <gtest/gtest.h>

#include "app/process_state.h"

#include "app/test_page_call.h"
#include "shell/fake/fake_shell.h"
#include "tarnel/tarnel_state.h"

namespace tarnel::app {
namespace {

using nlohmann::json;

// app is declared first because main is created from it and call keeps a reference to it.
struct TarnelCommands : ::testing::Test {
  shell::fake::FakeApp app;
  std::shared_ptr<shell::fake::FakeWindow> main = app.add_window("main");
  // The reply's (ok, JSON text) of one inline call from a window.
  testing::PageCaller call{app, nullptr};

  TarnelCommands() {
    register_process_state(app);
    app.set_monitors({shell::Monitor{"m", {0, 0}, {1920, 1080}, {{0, 0}, {1920, 1040}}, 1.5}});
    // The window carries its own scale factor, so it is set to match the monitor's 1.5.
    main->edit([](auto& s) { s.scale_factor = 1.5; });
  }
};

TEST_F(TarnelCommands, SetHeightReadsItsArgumentAndPlacesTheCaller) {
  EXPECT_EQ(call("tarnel_set_height", {{"height", 72.4}}), (std::pair<bool, std::string>{true, "null"}));
  // 72.4 logical units times 1.5 is 108.6, rounded to 109 physical pixels.
  EXPECT_EQ(main->state().size, (shell::PhysicalSize{900, 109}));
  EXPECT_EQ(call("tarnel_set_height", {{"height", 100}}).second, "null");  // an integer is a number too
  auto missing = call("tarnel_set_height", json::object());
  EXPECT_FALSE(missing.first);
  EXPECT_NE(missing.second.find("command tarnel_set_height missing required key height"), std::string::npos);
  // A numeric string is not converted: "60" is refused.
  EXPECT_FALSE(call("tarnel_set_height", {{"height", "60"}}).first);
  // The height is valid here, so the failure can only come from looking up the window label.
  EXPECT_EQ(call("tarnel_set_height", {{"height", 60}}, "nowhere"),
            (std::pair<bool, std::string>{false, R"("current webview is not a WebviewWindow")"}));
  // With no monitors there is nothing to place the window on, and the command fails instead of
  // guessing a size.
  app.set_monitors({}, std::nullopt);
  EXPECT_EQ(call("tarnel_set_height", {{"height", 60}}), (std::pair<bool, std::string>{false, R"("Monitor tidak ditemukan")"}));
}

TEST_F(TarnelCommands, ReserveFocusAndRecenter) {
  EXPECT_EQ(call("tarnel_set_reserve", {{"height", 62.5}}).second, "null");
  // The reserve is rounded but not scaled: 62.5 is stored as 63, whereas scaling by 1.5 would give
  // 93.75.
  EXPECT_EQ(tarnel_state(app).RESERVE_HEIGHT.load(), 63);
  EXPECT_FALSE(call("tarnel_set_reserve", {{"height", nullptr}}).first);
  EXPECT_EQ(call("tarnel_focus", json::object()).second, "null");
  EXPECT_TRUE(main->state().focused);
  EXPECT_EQ(call("tarnel_unfocus", json::object()).second, "null");
  EXPECT_FALSE(main->state().focused);
  EXPECT_EQ(call("tarnel_unfocus", json::object(), "nowhere"),
            (std::pair<bool, std::string>{false, R"("current webview is not a WebviewWindow")"}));
  main->edit([](auto& s) { s.position = {5, 5}; s.size = {900, 90}; });
  EXPECT_EQ(call("settings_recenter", json::object()).second, "null");
  // Centred horizontally at the top edge: (1920 - 900) / 2 = 510.
  EXPECT_EQ(main->state().position, (shell::PhysicalPosition{510, 0}));
}

// The calls come from "radial", a label with no window in this fixture, so the command works
// without resolving its caller.
TEST_F(TarnelCommands, RadialOverlayKeepStoresItsFlag) {
  auto& state = tarnel_state(app);
  EXPECT_EQ(call("radial_overlay_keep", {{"on", true}}, "radial").second, "null");
  EXPECT_TRUE(state.RADIAL_KEEP.load());
  // The number 1 does not count as true. This call and the one without the key both fail and leave
  // the stored flag as it was.
  EXPECT_FALSE(call("radial_overlay_keep", {{"on", 1}}, "radial").first);
  EXPECT_FALSE(call("radial_overlay_keep", json::object(), "radial").first);
  EXPECT_TRUE(state.RADIAL_KEEP.load());
  call("radial_overlay_keep", {{"on", false}}, "radial");
  EXPECT_FALSE(state.RADIAL_KEEP.load());
}

}  // namespace
}  // namespace tarnel::app
