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

// A 100 x 50 screen whose pixel at (x, y) is (x, y, 7), read a row at a time.
class RowShell : public shell::fake::FakeApp {
 public:
  Result<shell::Image> screen_image(shell::PhysicalRect r) override {
    ++images;
    if (!rows) return fail("not supported by this shell");
    auto [x, y] = r.position;
    if (x < 0 || y < 0 || x >= 100 || y >= 50) return fail("off the screen");
    shell::Image out{std::min<uint32_t>(r.size.width, uint32_t(100 - x)), 1, {}};
    for (uint32_t i = 0; i < out.width; ++i) out.rgba.insert(out.rgba.end(), {uint8_t(x + i), uint8_t(y), 7, 255});
    return out;
  }
  std::vector<Result<shell::Image>> screen_images(std::span<const shell::PhysicalRect> rects) override {
    ++batches;
    return FakeApp::screen_images(rects);
  }
  Result<shell::Rgba> screen_pixel(shell::PhysicalPosition p) override {
    ++pixels;
    return shell::Rgba{uint8_t(p.x), uint8_t(p.y), 9, 255};
  }
  bool rows = true;
  int images = 0, pixels = 0, batches = 0;
};

TEST(ShellHostFacts, PixelsAreReadARowAtATime) {
  RowShell app;
  auto main = app.add_window("main");
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  ShellHostFacts facts(app, main, 0x42, [&now] { return now; });

  EXPECT_EQ(facts.pixel(10, 5), platform::rgb(10, 5, 7));
  EXPECT_EQ(facts.pixel(40, 5), platform::rgb(40, 5, 7));
  EXPECT_EQ(facts.pixel(99, 5), platform::rgb(99, 5, 7));  // the row was cut at the screen's edge
  EXPECT_EQ(app.images, 1);
  EXPECT_EQ(facts.pixel(5, 5), platform::rgb(5, 5, 7));  // left of the row read
  EXPECT_EQ(facts.pixel(10, 6), platform::rgb(10, 6, 7));
  EXPECT_EQ(app.images, 3);
  EXPECT_EQ(facts.pixel(100, 6), platform::rgb(100, 6, 9));  // off the screen: the single read answers
  EXPECT_EQ(app.images, 4);

  now += ShellHostFacts::kPixelAge;
  EXPECT_EQ(facts.pixel(40, 5), platform::rgb(40, 5, 7));
  EXPECT_EQ(app.images, 5);

  app.rows = false;  // a shell that reads single pixels only
  now += ShellHostFacts::kPixelAge;
  EXPECT_EQ(facts.pixel(40, 5), platform::rgb(40, 5, 9));
  EXPECT_EQ(app.pixels, 2);
}

// The sampler's points: the rows they lie on are asked for in one go, each
// from its first point to its last, and kept rows are not read again.
TEST(ShellHostFacts, PointsAreReadWithTheirRowsTogether) {
  RowShell app;
  auto main = app.add_window("main");
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  ShellHostFacts facts(app, main, 0x42, [&now] { return now; });
  const platform::Point points[] = {{10, 5}, {60, 5}, {30, 6}, {2, 7}, {90, 7}, {120, 8}};
  auto read = facts.pixels(points);
  ASSERT_EQ(read.size(), 6u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(read[i], platform::rgb(uint8_t(points[i].x), uint8_t(points[i].y), 7)) << i;
  EXPECT_EQ(read[5], platform::rgb(120, 8, 9));  // off the screen: the single read answers
  EXPECT_EQ(app.batches, 1);
  EXPECT_EQ(app.images, 5);  // rows 5, 6, 7 and 8 together, then 8 alone once more

  app.images = 0;
  (void)facts.pixels(std::span(points, 5));
  EXPECT_EQ(app.images, 0);  // all kept
  now += ShellHostFacts::kPixelAge;
  (void)facts.pixels(std::span(points, 5));
  EXPECT_EQ(app.images, 3);
  EXPECT_EQ(app.batches, 2);
}

}  // namespace
}  // namespace tarnel
