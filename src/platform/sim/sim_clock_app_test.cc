/*
 * Checks the simulated Clock app from the outside, the way a UI reader would: a case adds timers
 * or loads a scenario, then compares element names, presses buttons by key and reads timer state.
 * In the first case time passes only when the test advances the world's clock, so the countdown
 * values do not depend on how fast the test runs.
 */
#include "platform/sim/sim_clock_app.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/sim/sim_world.h"

namespace tarnel::platform::sim {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> names(const SimClockApp& app) {
  std::vector<std::string> out;
  for (auto& e : app.elements()) out.push_back(e.name);
  return out;
}

TEST(SimClockApp, TimersCountDownAndButtonsRenameThemselves) {
  auto world = std::make_shared<SimWorld>();
  auto app = world->start_clock_app();
  app->add_timer({"Timer 1", 3, std::nullopt, true});
  EXPECT_EQ(names(*app), (std::vector<std::string>{"Timer 1, 00:00:03", "Pause", "Reset"}));
  // Leaves 1.5 of the 3 seconds, which is shown as 2.
  world->clock().advance(1500ms);
  EXPECT_EQ(names(*app)[0], "Timer 1, 00:00:02");  // rounded up, as the app shows it
  auto pause = app->elements()[1].key;
  ASSERT_TRUE(app->invoke(pause));
  // A paused timer keeps its 1.5 seconds however far the clock moves. The 5 seconds after the
  // restart are more than enough to use them up.
  world->clock().advance(10s);
  EXPECT_EQ(names(*app), (std::vector<std::string>{"Timer 1, 00:00:02", "Start", "Reset"}));
  ASSERT_TRUE(app->invoke(pause));  // the same element, now "Start"
  world->clock().advance(5s);
  // Finished: it stands at zero and offers to start again from its length.
  EXPECT_EQ(names(*app), (std::vector<std::string>{"Timer 1, 00:00:00", "Start", "Reset"}));
  ASSERT_TRUE(app->invoke(pause));
  EXPECT_EQ(names(*app)[0], "Timer 1, 00:00:03");
  EXPECT_FALSE(app->invoke(app->elements()[0].key));  // a text is no button
}

TEST(SimClockApp, SpokenIndonesian) {
  auto world = std::make_shared<SimWorld>();
  auto app = world->start_clock_app();
  app->set_form(ClockTextForm::Spoken);
  app->set_language(ClockLanguage::Indonesian);
  // 3930 is 1 x 3600 + 5 x 60 + 30, so hours, minutes and seconds all appear. The label is an
  // element of its own in this form, which makes four names instead of three.
  app->add_timer({"Timer 1", 3930, std::nullopt, false});
  EXPECT_EQ(names(*app), (std::vector<std::string>{"Timer 1", "1 jam 5 menit 30 detik", "Mulai", "Atur ulang"}));
  EXPECT_EQ(spoken_duration(61, ClockLanguage::English), "1 minute 1 second");
  EXPECT_EQ(spoken_duration(0, ClockLanguage::English), "0 seconds");
}

TEST(SimClockApp, ScenarioStartsTheApp) {
  auto world = SimWorld::from_json(nlohmann::json::parse(R"({
    "clockApp": {"minimized": true, "timers": [{"label": "Timer 1", "total": 600, "remaining": 300, "running": true}]}
  })"));
  ASSERT_TRUE(world) << world.error();
  auto app = (*world)->clock_app();
  ASSERT_TRUE(app);
  ASSERT_EQ(app->timers().size(), 1u);
  EXPECT_TRUE(app->timers()[0].running);
  EXPECT_EQ(app->timers()[0].seconds, 300u);
  EXPECT_TRUE((*world)->is_iconic(SimClockSpec{}.frame));
  auto bad = SimWorld::from_json(nlohmann::json::parse(R"({"clockApp": {"language": "fr"}})"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "clockApp.language: expected \"en\" or \"id\"");
}

}  // namespace
}  // namespace tarnel::platform::sim
