#include "tarnel/shell_host_facts.h"

#include <gtest/gtest.h>

#include "platform/sim/sim_world.h"
#include "shell/fake/fake_shell.h"

namespace tarnel {
namespace {

using platform::ScreenRect;

TEST(ShellHostFacts, TheDisplayAnswersForTheSimulation) {
  shell::fake::FakeApp app;
  app.set_monitors({shell::Monitor{"left", {-1920, 0}, {1920, 1080}, {{-1920, 0}, {1920, 1040}}, 1.0},
                    shell::Monitor{"main", {0, 0}, {2560, 1440}, {{0, 40}, {2560, 1400}}, 1.5}},
                   1);
  app.set_cursor_position({-100, 50});
  auto main = app.add_window("main");
  main->edit([](auto& s) {
    s.position = {830, 0};
    s.size = {900, 90};
    s.scale_factor = 1.5;
  });
  auto sim = std::make_shared<platform::sim::SimWorld>();
  sim->set_host(std::make_shared<ShellHostFacts>(app, main, 0x42));

  EXPECT_EQ(*sim->cursor_pos(), (platform::Point{-100, 50}));
  EXPECT_FALSE(sim->async_key_down(platform::VK_LBUTTON));  // the fake shell cannot tell: the sim's
  auto left = sim->monitor_from_point_or_primary({-5, 5});
  EXPECT_EQ(sim->monitor_info(left)->monitor, (ScreenRect{-1920, 0, 0, 1080}));
  EXPECT_FALSE(sim->monitor_info(left)->primary);
  auto primary = sim->monitor_from_point_or_primary({50000, 50000});
  EXPECT_EQ(sim->monitor_info(primary)->work, (ScreenRect{0, 40, 2560, 1440}));
  EXPECT_EQ(*sim->dpi_for_monitor(primary), 144u);
  EXPECT_EQ(*sim->window_rect(0x42), (ScreenRect{830, 0, 1730, 90}));
  EXPECT_EQ(sim->dpi_for_window(0x42), 144u);
  EXPECT_TRUE(sim->is_window_visible(0x42));
}

// A shell that reads the cursor and the button together, and counts its readings.
class PointerShell : public shell::fake::FakeApp {
 public:
  Result<PointerState> pointer_state() override {
    ++readings;
    return PointerState{{10, 20}, left};
  }
  int readings = 0;
  bool left = true;
};

TEST(ShellHostFacts, OneReadingOfThePointerServesBothPollsOfAPeriod) {
  PointerShell app;
  auto main = app.add_window("main");
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  ShellHostFacts facts(app, main, 0x42, [&now] { return now; });

  EXPECT_EQ(*facts.cursor_pos(), (platform::Point{10, 20}));
  EXPECT_EQ(facts.left_button_down(), true);
  now += ShellHostFacts::kPointerAge - std::chrono::milliseconds(1);
  app.left = false;
  EXPECT_EQ(facts.left_button_down(), true);  // still the kept reading
  EXPECT_EQ(app.readings, 1);

  now += std::chrono::milliseconds(1);
  EXPECT_EQ(facts.left_button_down(), false);
  EXPECT_EQ(app.readings, 2);
}

}  // namespace
}  // namespace tarnel
