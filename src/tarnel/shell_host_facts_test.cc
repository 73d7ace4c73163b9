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

}  // namespace
}  // namespace tarnel
